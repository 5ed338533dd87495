// The program on a Wayland compositor: the connection, the routes it offers
// for reading the screen and showing the overlay, and the core on top.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>

#include "platform/linux/Backends.h"
#include "platform/wayland/WaylandPlatform.h"
#include "startup/Program.h"

namespace vantrel {
namespace {

constexpr int kCannotStart = 2;
constexpr int kFailed = 1;

// Each choice of route: the variable that forces it, its two values, and
// the first one taken when the compositor offers what it needs.
struct RouteChoice {
    const char* variable;
    const char* preferred;
    const char* fallback;
};

constexpr RouteChoice kCaptureChoice{"VANTREL_WAYLAND_CAPTURE", "screencopy", "portal"};
constexpr RouteChoice kOverlayChoice{"VANTREL_WAYLAND_OVERLAY", "layer-shell", "fullscreen"};

// Whether the preferred route is taken; false in `valid` when the variable
// names neither value.
bool TakesPreferred(const RouteChoice& choice, bool offered, bool& valid) {
    valid = true;
    const char* forced = std::getenv(choice.variable);
    if (forced == nullptr || *forced == '\0') return offered;
    if (std::strcmp(forced, choice.preferred) == 0) return true;
    valid = std::strcmp(forced, choice.fallback) == 0;
    return false;
}

constexpr const char* kFramingVariable = "VANTREL_WAYLAND_DECORATION";

// Who frames the program's own windows when the variable forces it; false
// in `valid` when it names neither way.
wayland::ForcedFraming ForcedFraming(bool& valid) {
    valid = true;
    const char* forced = std::getenv(kFramingVariable);
    if (forced == nullptr || *forced == '\0') return wayland::ForcedFraming::None;
    if (std::strcmp(forced, "libdecor") == 0) return wayland::ForcedFraming::Libdecor;
    valid = std::strcmp(forced, "own") == 0;
    return wayland::ForcedFraming::Own;
}

struct Routes {
    bool screencopy = true;
    bool layerShell = true;
};

// The interfaces the program cannot do without on its routes, by the names
// compositors advertise them under; the first one missing, or nullptr.
const char* MissingInterface(const wayland::Connection& connection, const Routes& routes) {
    if (connection.compositor == nullptr) return "wl_compositor";
    if (connection.shm == nullptr) return "wl_shm";
    if (routes.layerShell && connection.layerShell == nullptr) return "zwlr_layer_shell_v1";
    if (!routes.layerShell && connection.wmBase == nullptr) return "xdg_wm_base";
    if (routes.screencopy && connection.screencopy == nullptr) return "zwlr_screencopy_manager_v1";
    return nullptr;
}

// Why the screen is read through the portal, for its failures: what the
// compositor lacks, unless the portal was chosen by the variable.
std::string WhyPortal(const wayland::Connection& connection, const Routes& routes) {
    if (routes.screencopy || connection.screencopy != nullptr) return {};
    std::string lacks = "this compositor offers no screencopy (zwlr_screencopy_manager_v1)";
    if (connection.layerShell == nullptr) lacks += " and no layer shell (zwlr_layer_shell_v1)";
    // Lines of their own: the report is no wider than the screen.
    return lacks + ",\nso the screenshot portal was asked instead:\n";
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
        Routes routes;
        bool valid = true;
        for (const auto& [choice, offered, taken] :
             {std::tuple{&kCaptureChoice, connection->screencopy != nullptr, &routes.screencopy},
              std::tuple{&kOverlayChoice, connection->layerShell != nullptr, &routes.layerShell}}) {
            *taken = TakesPreferred(*choice, offered, valid);
            if (!valid) {
                std::fprintf(stderr, "vantrel: %s must be %s or %s, not \"%s\"\n", choice->variable,
                             choice->preferred, choice->fallback, std::getenv(choice->variable));
                return kCannotStart;
            }
        }
        const wayland::ForcedFraming framing = ForcedFraming(valid);
        if (!valid) {
            std::fprintf(stderr, "vantrel: %s must be libdecor or own, not \"%s\"\n",
                         kFramingVariable, std::getenv(kFramingVariable));
            return kCannotStart;
        }
        if (const char* missing = MissingInterface(*connection, routes)) {
            std::fprintf(stderr, "vantrel: the compositor offers no %s\n", missing);
            return kFailed;
        }
        auto capture = routes.screencopy
                           ? wayland::MakeScreencopySource(*connection)
                           : wayland::MakePortalSource(*connection, WhyPortal(*connection, routes));
        // A fullscreen window fills its whole output, so the overlay's
        // surfaces do too.
        wayland::WaylandPlatform platform(
            std::move(connection), std::move(capture),
            routes.layerShell ? wayland::MakeLayerRole : wayland::MakeFullscreenRole,
            !routes.layerShell, framing);
        return RunProgram(platform);
    } catch (const Failure& failure) {
        std::fprintf(stderr, "vantrel: error %d: %s\n", static_cast<int>(failure.Number()),
                     failure.Description().c_str());
        return kFailed;
    }
}

}  // namespace vantrel
