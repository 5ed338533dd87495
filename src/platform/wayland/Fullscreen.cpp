// The overlay's role on compositors without the wlr layer shell: a window
// made fullscreen on its output. Such a window covers the whole output,
// while the overlay surface shows only what it was given; the rest (the last
// column and row of the layout) is the compositor's to fill.
#include "common/Failure.h"
#include "platform/wayland/Surfaces.h"
#include "xdg-shell-client-protocol.h"

namespace vantrel::wayland {
namespace {

class FullscreenRole final : public OverlayRole {
  public:
    FullscreenRole(Connection& connection, wl_surface* surface, Output& output) {
        if (connection.wmBase == nullptr) {
            throw Failure(FailureNumber::InternalError, "The compositor offers no xdg_wm_base");
        }
        xdgSurface_ = xdg_wm_base_get_xdg_surface(connection.wmBase, surface);
        static const xdg_surface_listener surfaceListener = {OnSurfaceConfigure};
        xdg_surface_add_listener(xdgSurface_, &surfaceListener, this);
        toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
        static const xdg_toplevel_listener toplevelListener = {
            [](void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}, OnClose,
            [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
            [](void*, xdg_toplevel*, wl_array*) {}};
        xdg_toplevel_add_listener(toplevel_, &toplevelListener, this);
        xdg_toplevel_set_title(toplevel_, "Vantrel");
        xdg_toplevel_set_app_id(toplevel_, "vantrel");
        xdg_toplevel_set_fullscreen(toplevel_, output.output);
        wl_surface_commit(surface);  // no buffer: asks for the first configure
    }
    ~FullscreenRole() override {
        xdg_toplevel_destroy(toplevel_);
        xdg_surface_destroy(xdgSurface_);
    }
    FullscreenRole(const FullscreenRole&) = delete;
    FullscreenRole& operator=(const FullscreenRole&) = delete;

    bool Configured() const override { return configured_; }
    bool Closed() const override { return closed_; }
    // A window cannot hand the keyboard on and stay: it keeps it until it goes.
    void LetKeyboardGo() override {}

  private:
    static void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
        xdg_surface_ack_configure(surface, serial);
        static_cast<FullscreenRole*>(data)->configured_ = true;
    }
    static void OnClose(void* data, xdg_toplevel*) {
        static_cast<FullscreenRole*>(data)->closed_ = true;
    }

    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    bool configured_ = false;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<OverlayRole> MakeFullscreenRole(Connection& connection, wl_surface* surface,
                                                Output& output, int /*logicalWidth*/,
                                                int /*logicalHeight*/) {
    return std::make_unique<FullscreenRole>(connection, surface, output);
}

}  // namespace vantrel::wayland
