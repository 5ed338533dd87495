#pragma once

#include <string>
#include <string_view>

namespace vantrel {

// A directory path that ends in exactly the separator it needs before a file
// name: "\\" on Windows, "/" elsewhere. An empty path gives the separator alone.
std::string AddSeparator(std::string_view directory, char separator);

// What an operating-system call wrote into a buffer: the text before its first NUL.
std::string TrimAtNull(std::string_view filled);

}  // namespace vantrel
