#pragma once

#include <dlfcn.h>

#include <string>

namespace vantrel::posix {

// A library the program opens by name only when it first needs it, so that
// none of them delays the frozen screen, and keeps for the rest of the run:
// some (GIO, libdecor) leave threads or handlers behind that closing would
// pull from under them.
class LoadedLibrary {
  public:
    explicit LoadedLibrary(const char* name) : name_(name) {
        handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (handle_ == nullptr) {
            const char* error = dlerror();
            why_ = error != nullptr ? error : std::string(name) + " cannot be loaded";
        }
    }

    bool Loaded() const { return handle_ != nullptr; }
    // Why it could not be loaded, or which function it lacks.
    const std::string& Why() const { return why_; }

    // Looks the function up under its name; false, with Why() naming it, when
    // the library lacks it. Symbols of the libraries it depends on count too.
    template <typename Function>
    bool Bind(const char* symbol, Function& function) {
        function =
            handle_ != nullptr ? reinterpret_cast<Function>(dlsym(handle_, symbol)) : nullptr;
        if (function == nullptr && handle_ != nullptr) {
            why_ = std::string(name_) + " lacks " + symbol;
        }
        return function != nullptr;
    }

  private:
    const char* name_;
    void* handle_ = nullptr;
    std::string why_;
};

}  // namespace vantrel::posix
