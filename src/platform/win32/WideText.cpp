/*
 * Converts between UTF-8 and UTF-16, and between UTF-8 and the system ANSI code page by way of
 * UTF-16.
 */
#include "platform/win32/WideText.h"

#include <windows.h>

namespace vantrel::win32 {
namespace {

std::wstring ToWide(UINT codePage, const std::string& text) {
    // An empty input returns early, because a zero length is not a valid input to the conversion
    // call.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The first call, with no buffer, returns the needed count; the length is passed explicitly,
    // so no terminating NUL is counted or written.
    const int count = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, wide.data(), count);
    return wide;
}

std::string FromWide(UINT codePage, const std::wstring& wide) {
    if (wide.empty()) return {};
    const int size = static_cast<int>(wide.size());
    const int count =
        WideCharToMultiByte(codePage, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(count), '\0');
    WideCharToMultiByte(codePage, 0, wide.data(), size, text.data(), count, nullptr, nullptr);
    return text;
}

}  // namespace

std::wstring Widen(const std::string& utf8) {
    return ToWide(CP_UTF8, utf8);
}

std::string Narrow(const std::wstring& wide) {
    return FromWide(CP_UTF8, wide);
}

std::string Utf8ToAnsi(const std::string& utf8) {
    return FromWide(CP_ACP, Widen(utf8));
}

std::string AnsiToUtf8(const std::string& ansi) {
    return Narrow(ToWide(CP_ACP, ansi));
}

}  // namespace vantrel::win32
