#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/Raster.h"
#include "platform/wayland/Connection.h"
#include "platform/wayland/Decor.h"
#include "platform/wayland/ShmBuffer.h"
#include "platform/wayland/TitleBar.h"
#include "platform/wayland/XdgWindow.h"

struct wp_viewport;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_toplevel_decoration_v1;
struct zwlr_layer_surface_v1;

namespace vantrel::wayland {

// Paints the given part of the picture into a target whose pixel (0, 0) is
// the picture's (originX, originY).
using Painter = std::function<void(posix::RasterTarget& target, const PixelRect& area, int originX,
                                   int originY)>;

// The role that puts an overlay surface above everything on its output.
class OverlayRole {
  public:
    virtual ~OverlayRole() = default;
    // The compositor has answered the first commit and the answer is acknowledged.
    virtual bool Configured() const = 0;
    // The compositor will not show the surface any more.
    virtual bool Closed() const = 0;
    // From the next commit on the keyboard may go elsewhere.
    virtual void LetKeyboardGo() = 0;
};

// A role for `surface` on `output`, covering logicalWidth × logicalHeight
// from the output's top-left corner.
using OverlayRoleMaker = std::function<std::unique_ptr<OverlayRole>(
    Connection& connection, wl_surface* surface, Output& output, int logicalWidth,
    int logicalHeight)>;

// A layer surface on the overlay layer, anchored top-left, taking the keyboard.
std::unique_ptr<OverlayRole> MakeLayerRole(Connection& connection, wl_surface* surface,
                                           Output& output, int logicalWidth, int logicalHeight);

// A window of its own per output, made fullscreen there, for compositors
// without the layer shell. It covers the whole output.
std::unique_ptr<OverlayRole> MakeFullscreenRole(Connection& connection, wl_surface* surface,
                                                Output& output, int logicalWidth,
                                                int logicalHeight);

// One output's part of the overlay: a part of the picture shown pixel for
// pixel (or scaled to the output, where its scale is lower). Two buffers take
// turns, so the one the compositor still reads is never written; each knows
// which areas changed since it was last shown, and only those are painted.
class OverlaySurface {
  public:
    OverlaySurface(Connection& connection, Output& output, const Cover& cover, double scale,
                   const OverlayRoleMaker& makeRole);
    ~OverlaySurface();
    OverlaySurface(const OverlaySurface&) = delete;
    OverlaySurface& operator=(const OverlaySurface&) = delete;

    wl_surface* Surface() const { return surface_; }
    const PixelRect& Shows() const { return cover_.picture; }
    bool Configured() const { return role_->Configured(); }
    bool Closed() const { return role_->Closed(); }

    // An area of the picture to paint again.
    void Invalidate(const PixelRect& area);
    // Paints what changed into a buffer the compositor does not hold, and
    // shows it. Waits for a release when both are held.
    void Present(const Painter& paint);
    // Shows nothing and lets the keyboard go, but still holds the pointer.
    void ShowTransparent();

  private:
    struct Slot {
        std::unique_ptr<ShmBuffer> buffer;
        std::vector<PixelRect> pending;  // picture areas not yet painted into it
    };

    Connection& connection_;
    Cover cover_;
    wl_surface* surface_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    std::unique_ptr<OverlayRole> role_;
    Slot slots_[2];
    std::unique_ptr<ShmBuffer> clear_;
    bool dirty_ = true;  // something changed since the last Present
};

// The frame of the program's own windows when the user forces one way
// (VANTREL_WAYLAND_DECORATION): libdecor's, or the program's own bar.
enum class ForcedFraming { None, Libdecor, Own };

// Who draws a window's title bar and frame. Neither given: the compositor,
// asked through xdg-decoration where it offers that.
struct Framing {
    const TitleBar* bar = nullptr;  // the program itself
    Decor* decor = nullptr;         // libdecor
};

// A window with a title, placed by the compositor: the countdown and the
// message. Its content has a fixed size, in logical pixels, drawn at `scale`
// buffer pixels per logical pixel. Whoever draws the frame, the content
// keeps its size and lies at the surface's origin, except with the
// program's own bar: that is drawn around the content on the same surface,
// and a press on it moves the window. libdecor's frame lies outside the
// surface and moves the window by itself.
class Toplevel {
  public:
    Toplevel(Connection& connection, const std::string& title, int logicalWidth, int logicalHeight,
             int scale, Framing framing);
    ~Toplevel();
    Toplevel(const Toplevel&) = delete;
    Toplevel& operator=(const Toplevel&) = delete;

    wl_surface* Surface() const { return surface_; }
    int Scale() const { return scale_; }
    bool Configured() const;
    bool CloseAsked() const;
    // What it shows is out of date: never drawn, or drawn before it became
    // active or inactive.
    bool NeedsRepaint() const;
    // Waits (bounded) for the compositor's first configure.
    void WaitUntilConfigured();
    // Paints the whole window and shows it; `paint` gets the content only.
    void Present(const std::function<void(posix::RasterTarget&)>& paint);
    // Where the content lies on the surface (logical pixels).
    PixelRect Content() const;
    // A press at a surface-local point: true when it was on the window's own
    // title bar, which then starts moving the window.
    bool TakePress(double x, double y, wl_seat* seat, std::uint32_t serial);

  private:
    void MakeXdgToplevel();
    void OnDecorConfigured();
    bool ShownActive() const;
    int OuterWidth() const;
    int OuterHeight() const;

    Connection& connection_;
    std::string title_;
    int width_, height_, scale_;
    const TitleBar* bar_;
    wl_surface* surface_ = nullptr;
    // Either libdecor's frame, which owns the roles, or the roles made here.
    std::unique_ptr<Decor::Window> decorated_;
    std::unique_ptr<XdgWindow> window_;
    zxdg_toplevel_decoration_v1* decoration_ = nullptr;
    bool decorConfigured_ = false;
    bool decorCloseAsked_ = false;
    bool presented_ = false;
    bool presentedActive_ = false;  // the bar was drawn as active
    std::unique_ptr<ShmBuffer> buffers_[2];
};

}  // namespace vantrel::wayland
