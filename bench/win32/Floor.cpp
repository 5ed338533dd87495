// The floor of the Wine table: the least a Win32 program can do for the same
// job. It copies the desktop into a bitmap, shows it in a topmost popup one
// pixel short of the screen each way, takes two left clicks, saves the crop
// as a 24-bit BMP named after a "Qel" temporary file beside itself, starts the
// program associated with .bmp on it, waits for that program, deletes both
// files and ends. Escape ends it at once. No texts, no rubber band, no
// countdown, no settings: what the real program costs beyond this is its own.
#include <windows.h>
// windows.h first: the header below builds on it.
#include <shellapi.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// What the overlay needs, shared by wWinMain and the window procedure: the memory DC holding the
// desktop copy, its size, and the first click once made.
struct Frozen {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    int width = 0;
    int height = 0;
    bool anchored = false;
    POINT anchor{};
};

// The state lives in the window; the window procedure finds it there.
Frozen* StateOf(HWND window) {
    return reinterpret_cast<Frozen*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

std::wstring OwnDirectory() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring directory(path);
    // Keeps the trailing backslash so a file name can follow; with no backslash, npos + 1 wraps to
    // 0 and the result is empty.
    return directory.substr(0, directory.find_last_of(L'\\') + 1);
}

void Freeze(Frozen& frozen) {
    // One pixel short each way, the same size the popup is given, so the copy fills it exactly.
    frozen.width = GetSystemMetrics(SM_CXSCREEN) - 1;
    frozen.height = GetSystemMetrics(SM_CYSCREEN) - 1;
    const HDC screen = GetDC(nullptr);
    frozen.dc = CreateCompatibleDC(screen);
    frozen.bitmap = CreateCompatibleBitmap(screen, frozen.width, frozen.height);
    // The bitmap must be selected into the memory DC before BitBlt can draw into it, and it stays
    // selected until the end of wWinMain.
    SelectObject(frozen.dc, frozen.bitmap);
    BitBlt(frozen.dc, 0, 0, frozen.width, frozen.height, screen, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, screen);
}

bool SaveBmp(const Frozen& frozen, RECT crop, const std::wstring& path) {
    const int width = crop.right - crop.left;
    const int height = crop.bottom - crop.top;
    // Rows are padded to a multiple of 4 bytes: a crop 5 pixels wide needs 15 bytes, stored as 16.
    const int stride = (width * 3 + 3) & ~3;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A positive height makes the section bottom-up, the row order a BMP file stores, so its bits
    // can be written as they are.
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HBITMAP part = CreateDIBSection(frozen.dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HDC partDc = CreateCompatibleDC(frozen.dc);
    const HGDIOBJ old = SelectObject(partDc, part);
    BitBlt(partDc, 0, 0, width, height, frozen.dc, crop.left, crop.top, SRCCOPY);
    // Makes sure the copy has landed in the section's bits before they are read directly.
    GdiFlush();

    BITMAPFILEHEADER file{};
    file.bfType = 0x4D42;
    file.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    file.bfSize = file.bfOffBits + static_cast<DWORD>(stride) * static_cast<DWORD>(height);
    const HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD written = 0;
    bool saved = out != INVALID_HANDLE_VALUE;
    saved = saved && WriteFile(out, &file, sizeof file, &written, nullptr);
    saved = saved && WriteFile(out, &info.bmiHeader, sizeof info.bmiHeader, &written, nullptr);
    // Each write runs only if every earlier step succeeded; the handle is closed either way.
    saved = saved && WriteFile(out, bits, file.bfSize - file.bfOffBits, &written, nullptr);
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    SelectObject(partDc, old);
    DeleteDC(partDc);
    DeleteObject(part);
    return saved;
}

void EditAndWait(const std::wstring& bitmap) {
    wchar_t program[MAX_PATH] = {};
    // FindExecutableW signals failure with a value of 32 or less; then no editor is started.
    if (reinterpret_cast<INT_PTR>(FindExecutableW(bitmap.c_str(), nullptr, program)) <= 32) return;
    // Both parts are quoted so paths with spaces reach the editor whole.
    std::wstring line = L"\"" + std::wstring(program) + L"\" \"" + bitmap + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
}

void Finish(HWND window, const Frozen& frozen, POINT corner) {
    // The clicks may come in any order: anchor 300,200 and corner 100,250 give the crop from
    // 100,200 to 300,250, 200 by 50 pixels.
    const RECT crop{std::min(frozen.anchor.x, corner.x), std::min(frozen.anchor.y, corner.y),
                    std::max(frozen.anchor.x, corner.x), std::max(frozen.anchor.y, corner.y)};
    wchar_t temporary[MAX_PATH] = {};
    // With 0 as its number, GetTempFileNameW creates the empty file that reserves the name; the
    // bitmap is that name plus .bmp, and both are deleted below.
    GetTempFileNameW(OwnDirectory().c_str(), L"Qel", 0, temporary);
    const std::wstring bitmap = std::wstring(temporary) + L".bmp";
    const bool saved = SaveBmp(frozen, crop, bitmap);
    // Hidden first, so the topmost popup does not cover the editor while it is waited for.
    ShowWindow(window, SW_HIDE);
    if (saved) EditAndWait(bitmap);
    DeleteFileW(temporary);
    DeleteFileW(bitmap.c_str());
    // Destroying the window posts the quit message that ends the loop in wWinMain.
    DestroyWindow(window);
}

LRESULT CALLBACK OverlayProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Frozen* frozen = StateOf(window);
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(window, &paint);
            BitBlt(dc, 0, 0, frozen->width, frozen->height, frozen->dc, 0, 0, SRCCOPY);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_ERASEBKGND:
            // Reports the background as erased so nothing is drawn under the frozen image before
            // WM_PAINT copies it.
            return 1;
        case WM_LBUTTONDOWN: {
            // Sign-extended client coordinates; with the borderless popup at 0,0 they equal screen
            // coordinates.
            const POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
            if (!frozen->anchored) {
                frozen->anchored = true;
                frozen->anchor = at;
            } else {
                Finish(window, *frozen, at);
            }
            return 0;
        }
        case WM_KEYDOWN:
            if (wParam == VK_ESCAPE) DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    Frozen frozen;
    Freeze(frozen);
    WNDCLASSW overlayClass{};
    overlayClass.lpfnWndProc = OverlayProcedure;
    overlayClass.hInstance = instance;
    overlayClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_CROSS));
    overlayClass.lpszClassName = L"VantrelFloor";
    RegisterClassW(&overlayClass);
    const HWND window =
        CreateWindowExW(WS_EX_TOPMOST, L"VantrelFloor", L"Vantrel", WS_POPUP, 0, 0, frozen.width,
                        frozen.height, nullptr, nullptr, instance, nullptr);
    // Stored before the window is shown, so WM_PAINT and the clicks find the state.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&frozen));
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // Freed only after the loop, since WM_PAINT may need the copy until the window is gone.
    DeleteDC(frozen.dc);
    DeleteObject(frozen.bitmap);
    return 0;
}
