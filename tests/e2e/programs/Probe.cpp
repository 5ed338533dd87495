// Reads what the end-to-end tests cannot see from X: the texts of a message
// box. Usage: probe.exe msgbox <title> <output file>
// Writes the box's Static texts (UTF-8, one per line); exit status 0 when a
// box with that title was found, 1 when not, 2 on a usage error.
#include <windows.h>
// windows.h first: shellapi.h builds on it.
#include <shellapi.h>

#include <string>

#include "platform/win32/WideText.h"

namespace {

BOOL CALLBACK CollectStatic(HWND child, LPARAM collected) {
    wchar_t className[64] = {};
    GetClassNameW(child, className, 64);
    if (lstrcmpiW(className, L"Static") != 0) return TRUE;
    const int length = GetWindowTextLengthW(child);
    if (length == 0) return TRUE;
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    GetWindowTextW(child, text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    *reinterpret_cast<std::string*>(collected) += vantrel::win32::Narrow(text) + "\n";
    return TRUE;
}

int ReadMessageBox(const wchar_t* title, const wchar_t* output) {
    const HWND box = FindWindowW(L"#32770", title);
    if (box == nullptr) return 1;
    std::string texts;
    EnumChildWindows(box, CollectStatic, reinterpret_cast<LPARAM>(&texts));
    const HANDLE file = CreateFileW(output, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, texts.data(), static_cast<DWORD>(texts.size()), &written, nullptr);
    CloseHandle(file);
    return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    int status = 2;
    if (count == 4 && lstrcmpW(arguments[1], L"msgbox") == 0) {
        status = ReadMessageBox(arguments[2], arguments[3]);
    }
    LocalFree(arguments);
    return status;
}
