// Reads what the end-to-end tests cannot see from X.
//   probe.exe msgbox <title> <output file>
//     the texts of a message box's Static controls, one per line, then
//     "button=<x> <y>", the middle of its first button in screen pixels;
//   probe.exe window <title> <output file>
//     "client=<left> <top> <width> <height>", the window's client area in
//     screen pixels, then "label=<left> <top> <width> <height> <text>" for
//     each element that the window gives assistive tools for its client area
//     (its windowless labels), in screen pixels;
//   probe.exe texts <title> <output file>
//     waits up to ten seconds for the window, then reads its labels' texts
//     every 50 ms until it has gone, writing each text that differs from the
//     one before on a line of its own. One process for the whole countdown:
//     starting one per reading is too slow on a busy machine.
// Output is UTF-8. Exit status 0 when a window with that title was found and
// read, 1 when not, 2 on a usage error.
#include <windows.h>
// windows.h first: the headers below build on it.
#include <ole2.h>
#include <oleacc.h>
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

void WriteOutput(const wchar_t* output, const std::string& texts) {
    const HANDLE file = CreateFileW(output, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, texts.data(), static_cast<DWORD>(texts.size()), &written, nullptr);
    CloseHandle(file);
}

int ReadMessageBox(const wchar_t* title, const wchar_t* output) {
    const HWND box = FindWindowW(L"#32770", title);
    if (box == nullptr) return 1;
    std::string texts;
    EnumChildWindows(box, CollectStatic, reinterpret_cast<LPARAM>(&texts));
    const HWND button = FindWindowExW(box, nullptr, L"Button", nullptr);
    if (button == nullptr) return 1;
    RECT place{};
    GetWindowRect(button, &place);
    texts += "button=" + std::to_string((place.left + place.right) / 2) + " " +
             std::to_string((place.top + place.bottom) / 2) + "\n";
    WriteOutput(output, texts);
    return 0;
}

std::string ClientArea(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return "client=" + std::to_string(client.left) + " " + std::to_string(client.top) + " " +
           std::to_string(client.right - client.left) + " " +
           std::to_string(client.bottom - client.top) + "\n";
}

std::string Failed(const char* what, HRESULT result) {
    return std::string("error=") + what + " " + std::to_string(static_cast<unsigned long>(result)) +
           "\n";
}

// The names of the client area's children, as a screen reader asks for them.
bool AccessibleLabels(HWND window, std::string& texts) {
    IAccessible* client = nullptr;
    HRESULT result = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                                IID_IAccessible, reinterpret_cast<void**>(&client));
    if (FAILED(result)) {
        texts += Failed("AccessibleObjectFromWindow", result);
        return false;
    }
    long count = 0;
    result = client->get_accChildCount(&count);
    if (FAILED(result)) texts += Failed("get_accChildCount", result);
    for (long child = 1; SUCCEEDED(result) && child <= count; ++child) {
        VARIANT id;
        VariantInit(&id);
        id.vt = VT_I4;
        id.lVal = child;
        BSTR name = nullptr;
        long left = 0, top = 0, width = 0, height = 0;
        result = client->get_accName(id, &name);
        if (result == S_OK && name != nullptr) {
            result = client->accLocation(&left, &top, &width, &height, id);
        } else {
            result = E_FAIL;
        }
        if (SUCCEEDED(result)) {
            texts += "label=" + std::to_string(left) + " " + std::to_string(top) + " " +
                     std::to_string(width) + " " + std::to_string(height) + " " +
                     vantrel::win32::Narrow(name) + "\n";
        } else {
            texts += Failed("reading a label", result);
        }
        SysFreeString(name);
    }
    client->Release();
    return SUCCEEDED(result);
}

int ReadWindow(const wchar_t* title, const wchar_t* output) {
    const HWND window = FindWindowW(nullptr, title);
    if (window == nullptr) return 1;
    std::string texts = ClientArea(window);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    const bool read = AccessibleLabels(window, texts);
    CoUninitialize();
    WriteOutput(output, texts);
    return read ? 0 : 1;
}

// The texts of the window's labels, one line each, as a screen reader reads them.
std::string LabelTexts(HWND window) {
    std::string read;
    AccessibleLabels(window, read);
    std::string texts;
    std::size_t from = 0;
    for (std::size_t end; (end = read.find('\n', from)) != std::string::npos; from = end + 1) {
        const std::string line = read.substr(from, end - from);
        if (line.rfind("label=", 0) != 0) continue;
        // "label=<left> <top> <width> <height> <text>": the text follows the fourth blank.
        std::size_t at = 0;
        for (int blanks = 0; blanks < 4 && at != std::string::npos; ++blanks) {
            at = line.find(' ', at + 1);
        }
        if (at != std::string::npos) texts += line.substr(at + 1) + "\n";
    }
    return texts;
}

int FollowTexts(const wchar_t* title, const wchar_t* output) {
    HWND window = nullptr;
    for (int tries = 0; tries < 200 && (window = FindWindowW(nullptr, title)) == nullptr; ++tries) {
        Sleep(50);
    }
    if (window == nullptr) return 1;
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::string all, last;
    while (IsWindow(window) && IsWindowVisible(window)) {
        const std::string now = LabelTexts(window);
        if (!now.empty() && now != last) all += now;
        last = now;
        Sleep(50);
    }
    CoUninitialize();
    WriteOutput(output, all);
    return all.empty() ? 1 : 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    int status = 2;
    if (count == 4 && lstrcmpW(arguments[1], L"msgbox") == 0) {
        status = ReadMessageBox(arguments[2], arguments[3]);
    } else if (count == 4 && lstrcmpW(arguments[1], L"window") == 0) {
        status = ReadWindow(arguments[2], arguments[3]);
    } else if (count == 4 && lstrcmpW(arguments[1], L"texts") == 0) {
        status = FollowTexts(arguments[2], arguments[3]);
    }
    LocalFree(arguments);
    return status;
}
