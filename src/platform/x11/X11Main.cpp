// The program on an X display.
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

#include "platform/linux/Backends.h"
#include "platform/x11/X11Platform.h"
#include "startup/Program.h"

namespace vantrel {
namespace {

// The exit status for both failures below: no DISPLAY, and no connection.
constexpr int kNoDisplay = 2;

}  // namespace

int RunOnX11() {
    // DISPLAY is checked first, so that an unset variable gets its own advice before any
    // connection is tried.
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || name[0] == '\0') {
        std::fputs(
            "vantrel: no X display: DISPLAY is not set.\n"
            "Run it in a desktop session, or start a display first, for example:\n"
            "  Xvfb :1 -screen 0 1920x1080x24 & DISPLAY=:1 vantrel\n",
            stderr);
        return kNoDisplay;
    }
    int screen = 0;
    // A null name makes xcb read DISPLAY itself. The screen number it names is written into
    // screen.
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    // xcb_connect returns a connection object even on failure, so it must still be disconnected to
    // free it.
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        std::fprintf(stderr,
                     "vantrel: cannot open the X display \"%s\": no X server answers there, or "
                     "this user may not connect to it (see xhost and XAUTHORITY).\n",
                     name);
        return kNoDisplay;
    }
    x11::X11Platform platform(connection, screen);
    // The program's exit status comes from the core as it runs on this platform.
    return RunProgram(platform);
}

}  // namespace vantrel
