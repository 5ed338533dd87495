#pragma once

#include <string>

namespace vantrel::win32 {

// The program keeps its texts in UTF-8; Windows wants UTF-16 for its wide
// functions and the ANSI code page for the old "A" functions.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);
std::string Utf8ToAnsi(const std::string& utf8);
std::string AnsiToUtf8(const std::string& ansi);

}  // namespace vantrel::win32
