#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// A directory path that ends in exactly the backslash it needs before a file name.
std::string AddBackslash(std::string_view directory);

// What an operating-system call wrote into a buffer: the text before its first NUL.
std::string TrimAtNull(std::string_view filled);

}  // namespace vantrel
