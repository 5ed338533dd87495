#pragma once

#include <cstdint>

#include "platform/Platform.h"

// Windows' own values, for the core and the simulated platform. The Win32
// backend takes them from the system headers instead, where they are macros.
namespace vantrel {

constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_BTNFACE = 15;

// Values of the Windows API the program passes.
constexpr Handle HWND_TOPMOST = -1;
constexpr std::uint32_t SWP_NOSIZE = 0x0001;
constexpr std::uint32_t SWP_NOMOVE = 0x0002;
constexpr std::uint32_t SWP_SHOWWINDOW = 0x0040;
constexpr std::uint32_t SRCCOPY = 0x00CC0020;
constexpr std::uint32_t SYNCHRONIZE = 0x00100000;
constexpr std::uint32_t INFINITE = 0xFFFFFFFF;
constexpr int MAX_PATH = 260;

// Message box style and launch window style.
constexpr int vbInformation = 64;
constexpr int vbNormalFocus = 1;

}  // namespace vantrel
