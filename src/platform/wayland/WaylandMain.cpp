// The program on a Wayland compositor: the connection, the routes it offers
// for reading the screen and showing the overlay, and the core on top.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/linux/Backends.h"
#include "platform/wayland/WaylandPlatform.h"
#include "startup/Program.h"

namespace vantrel {
namespace {

constexpr int kCannotStart = 2;
constexpr int kFailed = 1;

enum class CaptureRoute { Screencopy, Portal };

// VANTREL_WAYLAND_CAPTURE forces a way to read the screen; otherwise
// screencopy where the compositor offers it, else the screenshot portal.
// False when the variable names neither.
bool ChooseCapture(const wayland::Connection& connection, CaptureRoute& route) {
    const char* forced = std::getenv("VANTREL_WAYLAND_CAPTURE");
    if (forced == nullptr || *forced == '\0') {
        route = connection.screencopy != nullptr ? CaptureRoute::Screencopy : CaptureRoute::Portal;
        return true;
    }
    if (std::strcmp(forced, "screencopy") == 0) {
        route = CaptureRoute::Screencopy;
        return true;
    }
    if (std::strcmp(forced, "portal") == 0) {
        route = CaptureRoute::Portal;
        return true;
    }
    return false;
}

// The interfaces the program cannot do without on its route, by the names
// compositors advertise them under; the first one missing, or nullptr.
const char* MissingInterface(const wayland::Connection& connection, CaptureRoute capture) {
    if (connection.compositor == nullptr) return "wl_compositor";
    if (connection.shm == nullptr) return "wl_shm";
    if (capture == CaptureRoute::Screencopy && connection.screencopy == nullptr) {
        return "zwlr_screencopy_manager_v1";
    }
    return nullptr;
}

// Layer shell where offered, else windows made fullscreen;
// VANTREL_WAYLAND_OVERLAY=layer-shell|fullscreen forces one. Names the
// interface it lacks when the chosen route is not offered.
struct OverlayRoute {
    wayland::OverlayRoleMaker make;
    bool coversOutputs = false;
    const char* missing = nullptr;
};

OverlayRoute ChooseOverlay(const wayland::Connection& connection) {
    const char* forced = std::getenv("VANTREL_WAYLAND_OVERLAY");
    const std::string choice = forced != nullptr ? forced : "";
    const bool layer =
        choice == "layer-shell" || (choice != "fullscreen" && connection.layerShell != nullptr);
    if (layer) {
        if (connection.layerShell == nullptr) return {{}, false, "zwlr_layer_shell_v1"};
        return {wayland::MakeLayerRole, false, nullptr};
    }
    if (connection.wmBase == nullptr) return {{}, true, "xdg_wm_base"};
    return {wayland::MakeFullscreenRole, true, nullptr};
}

}  // namespace

int RunOnWayland() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        const char* name = std::getenv("WAYLAND_DISPLAY");
        std::fprintf(stderr,
                     "vantrel: cannot connect to the Wayland compositor \"%s\" (%s): none "
                     "answers there, or XDG_RUNTIME_DIR is not this session's.\n",
                     name != nullptr ? name : "", std::strerror(errno));
        return kCannotStart;
    }
    try {
        auto connection = std::make_unique<wayland::Connection>(display);
        CaptureRoute route = CaptureRoute::Screencopy;
        if (!ChooseCapture(*connection, route)) {
            std::fprintf(stderr,
                         "vantrel: VANTREL_WAYLAND_CAPTURE must be screencopy or portal, not "
                         "\"%s\"\n",
                         std::getenv("VANTREL_WAYLAND_CAPTURE"));
            return kCannotStart;
        }
        if (const char* missing = MissingInterface(*connection, route)) {
            std::fprintf(stderr, "vantrel: the compositor offers no %s\n", missing);
            return kFailed;
        }
        const OverlayRoute overlay = ChooseOverlay(*connection);
        if (overlay.missing != nullptr) {
            std::fprintf(stderr, "vantrel: the compositor offers no %s\n", overlay.missing);
            return kFailed;
        }
        auto capture = route == CaptureRoute::Portal ? wayland::MakePortalSource(*connection)
                                                     : wayland::MakeScreencopySource(*connection);
        wayland::WaylandPlatform platform(std::move(connection), std::move(capture), overlay.make,
                                          overlay.coversOutputs);
        return RunProgram(platform);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "vantrel: error %d: %s\n", static_cast<int>(failure.Number()),
                     failure.Description().c_str());
        return kFailed;
    }
}

}  // namespace vantrel
