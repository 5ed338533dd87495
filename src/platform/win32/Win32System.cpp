// Files, the process launcher and the Windows API functions the core calls.
#include <windows.h>
// windows.h first: shellapi.h builds on it.
#include <shellapi.h>

#include <algorithm>
#include <vector>

#include "platform/ApiConstants.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32Platform.h"

namespace vantrel::win32 {
namespace {

[[noreturn]] void ThrowFileFailure(DWORD error) {
    if (error == ERROR_FILE_NOT_FOUND) {
        throw Failure(FailureNumber::FileNotFound, "File not found");
    }
    throw Failure(FailureNumber::PathFileAccessError, "Path/File access error");
}

// Closes a kernel handle when it goes out of scope.
class OwnedHandle {
  public:
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() {
        if (Valid()) ::CloseHandle(handle_);
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;
    bool Valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE Get() const { return handle_; }
    void Close() {
        if (Valid()) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

  private:
    HANDLE handle_;
};

HANDLE OpenFileForReading(const std::string& path) {
    const HANDLE file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A missing folder means the file is not there either.
        ThrowFileFailure(error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error);
    }
    return file;
}

void WriteAll(HANDLE file, const std::string& bytes) {
    DWORD written = 0;
    const auto size = static_cast<DWORD>(bytes.size());
    if (!WriteFile(file, bytes.data(), size, &written, nullptr) || written != size) {
        ThrowFileFailure(GetLastError());
    }
}

// The wide calls want room for MAX_PATH characters whatever the caller gave;
// the filled text goes back in UTF-8, NUL-padded to at least the caller's length.
std::wstring WideBuffer(const std::string& callerBuffer) {
    return std::wstring(std::max<std::size_t>(callerBuffer.size(), MAX_PATH) + 1, L'\0');
}

void StoreWideResult(const std::wstring& buffer, std::string& callerBuffer) {
    std::string text = Narrow(std::wstring(buffer.c_str()));
    const std::size_t length = std::max(callerBuffer.size(), text.size() + 1);
    text.resize(length, '\0');
    callerBuffer = std::move(text);
}

std::wstring Directory(const std::wstring& modulePath) {
    const std::size_t slash = modulePath.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return modulePath;
    std::wstring directory = modulePath.substr(0, slash);
    // "C:" alone names the drive's current directory; its root is "C:\".
    if (directory.size() == 2 && directory[1] == L':') directory += L'\\';
    return directory;
}

}  // namespace

// -- Files --------------------------------------------------------------------

std::string Win32Platform::ProgramDirectory() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    return Narrow(Directory(path));
}

std::string Win32Platform::ReadFileBytes(const std::string& path, std::size_t maxBytes) {
    const OwnedHandle file(OpenFileForReading(path));
    std::string bytes(maxBytes, '\0');
    std::size_t filled = 0;
    DWORD got = 0;
    while (filled < maxBytes) {
        const auto wanted = static_cast<DWORD>(std::min<std::size_t>(maxBytes - filled, 65536));
        if (!ReadFile(file.Get(), bytes.data() + filled, wanted, &got, nullptr) || got == 0) break;
        filled += got;
    }
    bytes.resize(filled);
    return bytes;
}

// An existing file is opened and emptied rather than replaced: replacing a
// hidden or system file fails, and it would lose the file's attributes.
void Win32Platform::WriteFileBytes(const std::string& path, const std::string& bytes) {
    const OwnedHandle file(CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) ThrowFileFailure(GetLastError());
    // The new bytes first, then the end moved to them: the file is never empty.
    WriteAll(file.Get(), bytes);
    if (!SetEndOfFile(file.Get())) ThrowFileFailure(GetLastError());
}

// Only the unique file's name is reserved, not the bitmap's beside it: a file
// that already has that name belongs to someone else and stays as it is.
void Win32Platform::WriteNewFile(const std::string& path, const std::string& bytes) {
    OwnedHandle file(CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) ThrowFileFailure(GetLastError());
    try {
        WriteAll(file.Get(), bytes);
    } catch (const Failure&) {
        // Made here and left half-written: nobody else would remove it.
        file.Close();
        DeleteFileW(Widen(path).c_str());
        throw;
    }
}

void Win32Platform::RemoveFile(const std::string& path) {
    if (!DeleteFileW(Widen(path).c_str())) {
        const DWORD error = GetLastError();
        ThrowFileFailure(error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error);
    }
}

// -- Process launcher ---------------------------------------------------------

double Win32Platform::Launch(const std::string& program, const std::string& document,
                             int windowStyle) {
    if (program.empty()) throw Failure(FailureNumber::FileNotFound, "File not found");
    const std::wstring application = Widen(program);
    // Both paths quoted, so the program's own runtime splits out exactly one
    // argument after its name. CreateProcessW may write into the line.
    std::wstring line = L"\"" + application + L"\" \"" + Widen(document) + L"\"";
    line.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = static_cast<WORD>(windowStyle);  // 1 is SW_SHOWNORMAL
    PROCESS_INFORMATION started{};
    // Naming the program explicitly keeps Windows from trying the prefixes of
    // an unquoted path with spaces ("C:\my.exe" before "C:\my editor\ed.exe").
    if (!CreateProcessW(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &started)) {
        ThrowFileFailure(ERROR_FILE_NOT_FOUND);
    }
    ::CloseHandle(started.hThread);
    ::CloseHandle(started.hProcess);
    return static_cast<double>(started.dwProcessId);
}

// -- Windows API ----------------------------------------------------------------

std::uint32_t Win32Platform::GetTickCount() {
    return ::GetTickCount();
}

Handle Win32Platform::GetDesktopWindow() {
    return reinterpret_cast<Handle>(::GetDesktopWindow());
}

Handle Win32Platform::GetDC(Handle window) {
    return reinterpret_cast<Handle>(::GetDC(reinterpret_cast<HWND>(window)));
}

int Win32Platform::ReleaseDC(Handle window, Handle dc) noexcept {
    return ::ReleaseDC(reinterpret_cast<HWND>(window), reinterpret_cast<HDC>(dc));
}

bool Win32Platform::GetWindowRect(Handle window, RECT32& rect) {
    RECT found{};
    const BOOL ok = ::GetWindowRect(reinterpret_cast<HWND>(window), &found);
    rect = {found.left, found.top, found.right, found.bottom};
    return ok != FALSE;
}

bool Win32Platform::BitBlt(Handle destination, int x, int y, int width, int height, Handle source,
                           int sourceX, int sourceY, std::uint32_t rop) {
    if (const Surface* from = SurfaceOf(reinterpret_cast<HDC>(source))) from->PaintBackground();
    Surface* to = SurfaceOf(reinterpret_cast<HDC>(destination));
    std::vector<RECT> overwritten;
    if (to != nullptr) {
        // Only a plain copy overwrites what it covers without reading it; the
        // background it does not cover must be there before it.
        if (rop == SRCCOPY) overwritten = to->TakeOwedInside({x, y, x + width, y + height});
        to->PaintBackground();
    }
    const bool copied = ::BitBlt(reinterpret_cast<HDC>(destination), x, y, width, height,
                                 reinterpret_cast<HDC>(source), sourceX, sourceY, rop) != FALSE;
    // A copy that did not happen leaves the background showing, as before.
    if (!copied && to != nullptr) to->Owe(overwritten);
    return copied;
}

bool Win32Platform::SetWindowPos(Handle window, Handle insertAfter, int x, int y, int cx, int cy,
                                 std::uint32_t flags) {
    const auto hwnd = reinterpret_cast<HWND>(window);
    const bool placed =
        ::SetWindowPos(hwnd, reinterpret_cast<HWND>(insertAfter), x, y, cx, cy, flags) != FALSE;
    const bool activates = (flags & SWP_SHOWWINDOW) != 0 && (flags & SWP_NOACTIVATE) == 0;
    if (placed && activates) BringToForeground(hwnd);
    return placed;
}

std::uint32_t Win32Platform::GetTempFileNameA(const std::string& pathName,
                                              const std::string& prefixString, std::uint32_t unique,
                                              std::string& tempFileName) {
    const std::wstring folder = Widen(pathName);
    // Past this length the system's call may write a cut name, and even make
    // a file under it, instead of failing.
    if (folder.size() > static_cast<std::size_t>(api::MaxTempFolder)) return 0;
    std::wstring buffer = WideBuffer(tempFileName);
    const UINT result =
        ::GetTempFileNameW(folder.c_str(), Widen(prefixString).c_str(), unique, buffer.data());
    StoreWideResult(buffer, tempFileName);
    return result;
}

Handle Win32Platform::FindExecutableA(const std::string& file, const std::string& directory,
                                      std::string& result) {
    std::wstring buffer = WideBuffer(result);
    const HINSTANCE found =
        ::FindExecutableW(Widen(file).c_str(), Widen(directory).c_str(), buffer.data());
    StoreWideResult(buffer, result);
    return reinterpret_cast<Handle>(found);
}

Handle Win32Platform::OpenProcess(std::uint32_t desiredAccess, bool inheritHandle,
                                  std::uint32_t processId) {
    return reinterpret_cast<Handle>(
        ::OpenProcess(desiredAccess, inheritHandle ? TRUE : FALSE, processId));
}

std::uint32_t Win32Platform::WaitForSingleObject(Handle handle, std::uint32_t milliseconds) {
    return ::WaitForSingleObject(reinterpret_cast<HANDLE>(handle), milliseconds);
}

bool Win32Platform::CloseHandle(Handle handle) {
    return ::CloseHandle(reinterpret_cast<HANDLE>(handle)) != FALSE;
}

}  // namespace vantrel::win32
