/*
 * Gives a Wayland surface the xdg-shell toplevel role and records what the compositor answers. The
 * constructor creates the xdg_surface and its toplevel and registers static callbacks that receive
 * `this` as their data. A toplevel configure only notes whether the window is activated, as
 * pending; the surface configure that ends each round acknowledges it, marks the window
 * configured, applies the pending activation and then runs the optional callback. A close request
 * only sets a flag for the owner to poll.
 */
#include "platform/wayland/XdgWindow.h"

#include "common/Failure.h"
#include "platform/wayland/Connection.h"
#include "xdg-shell-client-protocol.h"

namespace vantrel::wayland {

XdgWindow::XdgWindow(Connection& connection, wl_surface* surface, const std::string& title,
                     std::function<void()> configured)
    : onConfigured_(std::move(configured)) {
    // Without xdg_wm_base no role can be given, so construction fails before any protocol object
    // is made.
    if (connection.wmBase == nullptr) {
        throw Failure(FailureNumber::InternalError, "The compositor offers no xdg_wm_base");
    }
    xdgSurface_ = xdg_wm_base_get_xdg_surface(connection.wmBase, surface);
    static const xdg_surface_listener surfaceListener = {OnSurfaceConfigure};
    xdg_surface_add_listener(xdgSurface_, &surfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    // Entries follow the listener struct's order: configure, close, then the two the program
    // ignores.
    static const xdg_toplevel_listener toplevelListener = {
        OnToplevelConfigure, OnClose,
        [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},  // bounds: the size is ours
        [](void*, xdg_toplevel*, wl_array*) {}};                  // what the compositor offers
    xdg_toplevel_add_listener(toplevel_, &toplevelListener, this);
    xdg_toplevel_set_title(toplevel_, title.c_str());
    xdg_toplevel_set_app_id(toplevel_, "vantrel");
}

XdgWindow::~XdgWindow() {
    // The toplevel goes before the xdg_surface it was made from, as xdg-shell requires of role
    // objects.
    xdg_toplevel_destroy(toplevel_);
    xdg_surface_destroy(xdgSurface_);
}

void XdgWindow::OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial) {
    xdg_surface_ack_configure(surface, serial);
    auto& self = *static_cast<XdgWindow*>(data);
    self.configured_ = true;
    // The activation seen in the toplevel's configure takes effect only now, together with the
    // acknowledged round.
    self.activated_ = self.activatedPending_;
    if (self.onConfigured_) self.onConfigured_();
}

// The suggested size is not taken.
void XdgWindow::OnToplevelConfigure(void* data, xdg_toplevel* /*toplevel*/, std::int32_t /*width*/,
                                    std::int32_t /*height*/, wl_array* states) {
    auto& self = *static_cast<XdgWindow*>(data);
    self.activatedPending_ = false;
    const auto* state = static_cast<const std::uint32_t*>(states->data);
    // The array's size is in bytes; for example 8 bytes hold two states.
    for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i) {
        if (state[i] == XDG_TOPLEVEL_STATE_ACTIVATED) self.activatedPending_ = true;
    }
}

void XdgWindow::OnClose(void* data, xdg_toplevel* /*toplevel*/) {
    static_cast<XdgWindow*>(data)->closeAsked_ = true;
}

}  // namespace vantrel::wayland
