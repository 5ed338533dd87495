// Runs the Win32 platform through many load / draw / paint / unload cycles of
// the program's own two windows, plus launches, waits and file operations,
// and checks that no GDI object, window or kernel handle is left behind.
//
// On Windows the process's GDI, USER and handle counts are compared. Wine
// reports none of these counts, so there the check watches the allocators
// instead: a kernel handle always takes the lowest free slot, so a leaked
// handle moves the next new handle's value up; and GDI reuses freed slots
// before new ones, so leaked objects push up the highest slot that a burst
// of new objects needs.
//
// Usage: LeakCheck.exe [--leak-on-purpose]   (the latter proves the check
// sees leaks: it must then fail). Exit status 0 when nothing leaked.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "capture/frmMain.h"
#include "capture/frmTimer.h"
#include "platform/win32/Win32Platform.h"

namespace {

constexpr int kCycles = 60;
constexpr int kGdiBurst = 3000;

struct Usage {
    DWORD gdiObjects = 0;
    DWORD userObjects = 0;
    DWORD handles = 0;
    std::uintptr_t nextKernelHandle = 0;
    unsigned highestGdiSlot = 0;
};

std::uintptr_t NextKernelHandle() {
    const HANDLE probe = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    const auto value = reinterpret_cast<std::uintptr_t>(probe);
    CloseHandle(probe);
    return value;
}

unsigned HighestGdiSlot() {
    std::vector<HBRUSH> burst;
    unsigned highest = 0;
    for (int i = 0; i < kGdiBurst; ++i) {
        const HBRUSH brush = CreateSolidBrush(RGB(i & 0xFF, 0, 0));
        const auto slot = static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(brush) & 0xFFFF);
        if (slot > highest) highest = slot;
        burst.push_back(brush);
    }
    for (HBRUSH brush : burst) DeleteObject(brush);
    return highest;
}

Usage Measure() {
    Usage usage;
    const HANDLE self = GetCurrentProcess();
    usage.gdiObjects = GetGuiResources(self, GR_GDIOBJECTS);
    usage.userObjects = GetGuiResources(self, GR_USEROBJECTS);
    GetProcessHandleCount(self, &usage.handles);
    usage.highestGdiSlot = HighestGdiSlot();
    usage.nextKernelHandle = NextKernelHandle();
    return usage;
}

std::string OwnPath() {
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

// One run of what the program does with windows, pictures and timers.
void WindowCycle(vantrel::win32::Win32Platform& platform, std::vector<HWND>& windows) {
    using namespace vantrel;
    WindowEvents overlay;
    const WindowId main = platform.LoadWindow(frmMain::Design(), overlay);
    windows.push_back(reinterpret_cast<HWND>(platform.hWnd(main)));
    platform.SetWindowWidth(main, 400 * platform.TwipsPerPixelX());
    platform.SetWindowHeight(main, 300 * platform.TwipsPerPixelY());
    const Handle desktop = platform.GetDesktopWindow();
    const Handle screen = platform.GetDC(desktop);
    platform.BitBlt(platform.hDC(main), 0, 0, 400, 300, screen, 0, 0, 0x00CC0020);
    platform.ReleaseDC(desktop, screen);
    const ControlId pic{main, 0};
    platform.SetControlWidth(pic, 50);
    platform.SetControlHeight(pic, 40);
    platform.BitBlt(platform.hDC(pic), 0, 0, 50, 40, platform.hDC(main), 5, 5, 0x00CC0020);
    platform.PersistentImage(pic);
    platform.SetControlVisible({main, 1}, true);
    platform.SetCaption({main, 2}, "Vantrel中");
    platform.Show(main);
    platform.DoEvents();

    WindowEvents countdown;
    const WindowId timer = platform.LoadWindow(frmTimer::Design(), countdown);
    windows.push_back(reinterpret_cast<HWND>(platform.hWnd(timer)));
    platform.Show(timer);
    platform.SetCaption({timer, 0}, "1秒");
    platform.DoEvents();
    platform.Hide(timer);
    platform.Unload(timer);
    platform.Hide(main);
    platform.Unload(main);
}

// Starting a program and waiting for it the way the hand-off does, and the
// file operations around it.
void ProcessAndFileCycle(vantrel::win32::Win32Platform& platform) {
    const std::string self = OwnPath();
    const double pid = platform.Launch(self, "--exit", 1);
    const vantrel::Handle process =
        platform.OpenProcess(SYNCHRONIZE, true, static_cast<std::uint32_t>(pid));
    platform.WaitForSingleObject(process, INFINITE);
    platform.CloseHandle(process);

    std::string name(255, '\0');
    platform.GetTempFileNameA(platform.TemporaryDirectory(), "Qel", 0, name);
    name = name.substr(0, name.find('\0'));
    platform.WriteNewFile(name + ".bmp", "BM");
    platform.WriteFileBytes(name + ".bmp", "BM");
    platform.ReadFileBytes(name + ".bmp", 16);
    std::string editor(255, '\0');
    platform.FindExecutableA(name + ".bmp", "", editor);
    platform.RemoveFile(name);
    platform.RemoveFile(name + ".bmp");
}

void LeakOnPurpose() {
    CreateSolidBrush(RGB(1, 2, 3));
    CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

bool Compare(const Usage& before, const Usage& after, std::size_t windowsLeft) {
    std::printf("GDI objects %lu -> %lu, USER objects %lu -> %lu, handles %lu -> %lu\n",
                before.gdiObjects, after.gdiObjects, before.userObjects, after.userObjects,
                before.handles, after.handles);
    std::printf("next kernel handle %#llx -> %#llx, highest GDI slot for a burst %u -> %u\n",
                static_cast<unsigned long long>(before.nextKernelHandle),
                static_cast<unsigned long long>(after.nextKernelHandle), before.highestGdiSlot,
                after.highestGdiSlot);
    std::printf("windows still alive: %zu\n", windowsLeft);
    bool clean = windowsLeft == 0 && after.gdiObjects <= before.gdiObjects &&
                 after.userObjects <= before.userObjects && after.handles <= before.handles;
    clean = clean && after.nextKernelHandle <= before.nextKernelHandle &&
            after.highestGdiSlot <= before.highestGdiSlot;
    return clean;
}

std::size_t AliveWindows(const std::vector<HWND>& windows) {
    std::size_t alive = 0;
    for (HWND window : windows) alive += IsWindow(window) ? 1 : 0;
    return alive;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--exit") == 0) return 0;
    const bool leak = argc > 1 && std::strcmp(argv[1], "--leak-on-purpose") == 0;
    vantrel::win32::Win32Platform platform(GetModuleHandleW(nullptr));
    std::vector<HWND> windows;
    // One cycle first: caches, fonts and libraries loaded once are not leaks.
    WindowCycle(platform, windows);
    ProcessAndFileCycle(platform);
    const Usage before = Measure();
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        WindowCycle(platform, windows);
        if (cycle % 6 == 0) ProcessAndFileCycle(platform);
        if (leak) LeakOnPurpose();
    }
    const Usage after = Measure();
    const bool clean = Compare(before, after, AliveWindows(windows));
    std::printf("%s\n", clean ? "no leaks" : "LEAKS");
    return clean ? 0 : 1;
}
