// The Windows program's entry: the Win32 platform runs the program's core.
#include <windows.h>

#include "platform/win32/Win32Platform.h"
#include "startup/Program.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    vantrel::win32::Win32Platform platform(instance);
    return vantrel::RunProgram(platform);
}
