// A stand-in for the user's picture editor, registered for .bmp files in the
// end-to-end tests. It writes what it was given into editor-log.txt beside
// itself, copies the bitmap to copy.bmp, notes what the capturing process
// used, and ends once a file named "quit" appears beside it.
#include <windows.h>
// windows.h first: the headers below build on it.
#include <psapi.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <string>

#include "platform/win32/WideText.h"

namespace {

std::wstring OwnDirectory() {
    wchar_t path[MAX_PATH * 4] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH * 4);
    std::wstring directory(path);
    return directory.substr(0, directory.find_last_of(L'\\') + 1);
}

DWORD ProcessIdByName(const wchar_t* name) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    DWORD found = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && found == 0;
         more = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, name) == 0) found = entry.th32ProcessID;
    }
    CloseHandle(snapshot);
    return found;
}

// What the capturing program holds while it waits for us.
std::string CapturerUsage() {
    const DWORD pid = ProcessIdByName(L"vantrel.exe");
    const HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (process == nullptr) return "capturer=none\n";
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof(memory);
    GetProcessMemoryInfo(process, &memory, sizeof(memory));
    DWORD handles = 0;
    GetProcessHandleCount(process, &handles);
    std::string text = "capturer-pid=" + std::to_string(pid) + "\n";
    text += "capturer-peak-working-set=" + std::to_string(memory.PeakWorkingSetSize) + "\n";
    text +=
        "capturer-gdi-objects=" + std::to_string(GetGuiResources(process, GR_GDIOBJECTS)) + "\n";
    text += "capturer-handles=" + std::to_string(handles) + "\n";
    CloseHandle(process);
    return text;
}

std::string DescribeArguments() {
    std::string text = "cmdline=" + vantrel::win32::Narrow(GetCommandLineW()) + "\n";
    int count = 0;
    LPWSTR* arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    text += "argc=" + std::to_string(count) + "\n";
    for (int i = 0; i < count; ++i)
        text += "arg" + std::to_string(i) + "=" + vantrel::win32::Narrow(arguments[i]) + "\n";
    if (count >= 2) {
        const bool copied = CopyFileW(arguments[1], (OwnDirectory() + L"copy.bmp").c_str(), FALSE);
        text += std::string("copied=") + (copied ? "1" : "0") + "\n";
    }
    LocalFree(arguments);
    return text;
}

void WriteLog(const std::string& text) {
    // Written under another name first, so that the test never reads half a log.
    const std::wstring partial = OwnDirectory() + L"editor-log.part";
    const HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
    MoveFileExW(partial.c_str(), (OwnDirectory() + L"editor-log.txt").c_str(),
                MOVEFILE_REPLACE_EXISTING);
}

void WaitForQuit() {
    const std::wstring quit = OwnDirectory() + L"quit";
    for (int waited = 0; waited < 120000; waited += 50) {  // never hang a test run
        if (GetFileAttributesW(quit.c_str()) != INVALID_FILE_ATTRIBUTES) return;
        Sleep(50);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    WriteLog(DescribeArguments() + CapturerUsage());
    WaitForQuit();
    return 0;
}
