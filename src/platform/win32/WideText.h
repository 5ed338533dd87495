#pragma once

#include <string>

namespace vantrel::win32 {

// The program keeps its texts in UTF-8 and calls only the wide (UTF-16)
// functions of Windows, so that every name, in any script, stays itself.
std::wstring Widen(const std::string& utf8);
std::string Narrow(const std::wstring& wide);

}  // namespace vantrel::win32
