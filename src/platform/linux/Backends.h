#pragma once

#include <string>

namespace vantrel {

// The Linux program's display backends. Each opens its display, runs the
// program on it and returns the exit status.
int RunOnX11();
int RunOnWayland();

enum class Backend { X11, Wayland, None };

// Which display the program uses: the one VANTREL_BACKEND forces ("x11" or
// "wayland"), else Wayland when WAYLAND_DISPLAY is set (XWayland's DISPLAY
// may be set beside it), else X11 when DISPLAY is set. With None, `problem`
// says why. Arguments are the variables' values, nullptr when unset.
Backend ChooseBackend(const char* forced, const char* waylandDisplay, const char* display,
                      std::string& problem);

}  // namespace vantrel
