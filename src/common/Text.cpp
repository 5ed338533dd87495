/*
 * Small string helpers for assembling directory paths and reading text that system calls wrote
 * into fixed buffers.
 */
#include "common/Text.h"

namespace vantrel {

std::string AddSeparator(std::string_view directory, char separator) {
    std::string path(directory);
    if (path.empty() || path.back() != separator) path += separator;
    return path;
}

std::string TrimAtNull(std::string_view filled) {
    // With no NUL, the whole text is kept.
    return std::string(filled.substr(0, filled.find('\0')));
}

}  // namespace vantrel
