/*
 * Picks the display backend from three environment values: a forced name wins, then Wayland, then
 * X11. A None result leaves a message in problem.
 */
#include <string_view>

#include "platform/linux/Backends.h"

namespace vantrel {
namespace {

// An empty value counts as unset.
bool Set(const char* value) {
    return value != nullptr && value[0] != '\0';
}

}  // namespace

Backend ChooseBackend(const char* forced, const char* waylandDisplay, const char* display,
                      std::string& problem) {
    // A forced name that is neither x11 nor wayland fails rather than falling back to the display
    // variables.
    if (Set(forced)) {
        const std::string_view name = forced;
        if (name == "wayland") return Backend::Wayland;
        if (name == "x11") return Backend::X11;
        problem = "VANTREL_BACKEND is \"" + std::string(name) + "\"; it takes x11 or wayland.";
        return Backend::None;
    }
    if (Set(waylandDisplay)) return Backend::Wayland;
    if (Set(display)) return Backend::X11;
    problem =
        "no display: neither WAYLAND_DISPLAY nor DISPLAY is set.\n"
        "Run it in a desktop session, or start a display first, for example:\n"
        "  Xvfb :1 -screen 0 1920x1080x24 & DISPLAY=:1 vantrel";
    return Backend::None;
}

}  // namespace vantrel
