#include "common/Text.h"

namespace vantrel {

std::string AddBackslash(std::string_view directory) {
    std::string path(directory);
    if (path.empty() || path.back() != '\\') path += '\\';
    return path;
}

std::string TrimAtNull(std::string_view filled) {
    return std::string(filled.substr(0, filled.find('\0')));
}

}  // namespace vantrel
