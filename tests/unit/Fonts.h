#pragma once

#include <dlfcn.h>

#include <cstdio>

namespace vantrel::test {

inline bool AnyFontInstalled() {
    FILE* pipe = popen("fc-list 2>/dev/null", "r");
    if (pipe == nullptr) return false;
    const bool any = std::fgetc(pipe) != EOF;
    pclose(pipe);
    return any;
}

// Fontconfig keeps its configuration until told to let go. Letting go once
// every face of ours is closed (after a test suite) leaves LeakSanitizer only
// what the program itself forgot; fontconfig aborts there if a pattern or
// font set of ours is still alive.
inline void ReleaseFontconfig() {
    void* fontconfig = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD);
    if (fontconfig == nullptr) return;
    if (auto release = reinterpret_cast<void (*)()>(dlsym(fontconfig, "FcFini"))) release();
    dlclose(fontconfig);
}

}  // namespace vantrel::test
