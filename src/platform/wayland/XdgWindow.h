#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <string>

struct xdg_surface;
struct xdg_toplevel;

namespace vantrel::wayland {

class Connection;

// The xdg-shell roles of a window of the program's on `surface`: an
// xdg_surface with a toplevel, titled and named as the program. Every
// configuration is acknowledged at once, since the program's windows keep
// the size they have; only whether the window is active is taken from it.
class XdgWindow {
  public:
    // `configured`, when given, runs after each acknowledged configuration.
    XdgWindow(Connection& connection, wl_surface* surface, const std::string& title,
              std::function<void()> configured = {});
    ~XdgWindow();
    XdgWindow(const XdgWindow&) = delete;
    XdgWindow& operator=(const XdgWindow&) = delete;

    xdg_surface* Role() const { return xdgSurface_; }
    xdg_toplevel* Toplevel() const { return toplevel_; }
    bool Configured() const { return configured_; }
    bool CloseAsked() const { return closeAsked_; }
    // The compositor shows it as the active window (as of its last
    // configuration).
    bool Activated() const { return activated_; }

  private:
    static void OnSurfaceConfigure(void* data, xdg_surface* surface, std::uint32_t serial);
    static void OnToplevelConfigure(void* data, xdg_toplevel* toplevel, std::int32_t width,
                                    std::int32_t height, wl_array* states);
    static void OnClose(void* data, xdg_toplevel* toplevel);

    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    std::function<void()> onConfigured_;
    bool configured_ = false;
    bool closeAsked_ = false;
    bool activated_ = false;
    bool activatedPending_ = false;  // from the toplevel's part, applied with the surface's
};

}  // namespace vantrel::wayland
