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
#include "platform/wayland/DesktopPicture.h"
#include "platform/wayland/Sheet.h"
#include "platform/wayland/ShmBuffer.h"
#include "platform/wayland/TitleBar.h"
#include "platform/wayland/XdgWindow.h"

struct wp_viewport;
struct xdg_surface;
struct xdg_toplevel;
struct zxdg_toplevel_decoration_v1;
struct zwlr_layer_surface_v1;

namespace vantrel::wayland {

// What a window draws over its frozen picture: the picture's areas it
// covers (each shown apart), and how to draw it all onto a target whose
// pixels are a sheet's as `onTarget` says, only inside `clip`.
struct Drawing {
    std::vector<PixelRect> areas;
    std::function<void(posix::RasterTarget& target, const SheetPlace& onTarget,
                       const PixelRect& clip)>
        paint;
};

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

// A small surface over an overlay surface (a subsurface, which takes no
// input) that shows one area of its sheet with whatever is drawn there.
class Piece {
  public:
    // Over `parent`, inside `room` (the sheet's part the parent shows).
    Piece(Connection& connection, wl_surface* parent, const PixelRect& room);
    ~Piece();
    Piece(const Piece&) = delete;
    Piece& operator=(const Piece&) = delete;

    // The sheet's area it shows, empty while hidden.
    const PixelRect& Shows() const { return area_; }
    // Shows `area` of the sheet with the drawing on it, at `logical` (its
    // place and size in the parent's logical pixels); seen with the
    // parent's next commit.
    void Show(const Sheet& sheet, const SheetPlace& place, const PixelRect& area,
              const PixelRect& logical, const Drawing& drawing);
    void Hide();

  private:
    ShmBuffer& FreeBuffer(int width, int height);

    Connection& connection_;
    PixelRect room_;
    wl_surface* surface_ = nullptr;
    wl_subsurface* subsurface_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    PixelRect area_;
    std::vector<std::unique_ptr<ShmBuffer>> buffers_;
};

// One output's part of the overlay: the output's own sheet of the frozen
// picture, shown as it is, in the output's true pixels. The sheet is never
// drawn on: whatever lies over it is shown in pieces of their own above it,
// each a small part of the sheet with the drawing on it, so the overlay
// holds little more than the picture itself. It is shown anew no more often
// than the compositor draws the output (frame callbacks), and only the
// pieces that changed are.
class OverlaySurface {
  public:
    // `sheet` is the output's, where `place` says in the picture; whatever
    // the surface shows of it beyond `window` (in the picture) is made black.
    OverlaySurface(Connection& connection, Output& output, const Cover& cover,
                   std::shared_ptr<Sheet> sheet, const SheetPlace& place, const PixelRect& window,
                   const OverlayRoleMaker& makeRole);
    ~OverlaySurface();
    OverlaySurface(const OverlaySurface&) = delete;
    OverlaySurface& operator=(const OverlaySurface&) = delete;

    wl_surface* Surface() const { return surface_; }
    bool Configured() const { return role_->Configured(); }
    bool Closed() const { return role_->Closed(); }

    // An area of the picture that looks different now.
    void Invalidate(const PixelRect& pictureArea);
    // Shows what changed, unless the compositor has not drawn the last
    // change yet.
    void Present(const Drawing& drawing);
    // Shows nothing and lets the keyboard go, but still holds the pointer.
    void ShowTransparent();

  private:
    static void FrameDone(void* data, wl_callback* callback, std::uint32_t time);
    PixelRect OnLogicalPixels(const PixelRect& area) const;
    PixelRect Logical(const PixelRect& area) const;

    Connection& connection_;
    Cover cover_;
    std::shared_ptr<Sheet> sheet_;
    SheetPlace place_;
    PixelRect shown_;      // the sheet's pixels the surface shows
    int granularity_ = 1;  // logical pixels whose sheet pixels are whole
    wl_surface* surface_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    std::unique_ptr<OverlayRole> role_;
    std::unique_ptr<ShmBuffer> buffer_;  // over the sheet's own memory
    std::vector<std::unique_ptr<Piece>> pieces_;
    std::vector<PixelRect> changed_;  // sheet areas changed since the last commit
    bool dirty_ = true;               // something changed since the last commit
    wl_callback* frame_ = nullptr;    // until the compositor has drawn the last commit
    std::unique_ptr<ShmBuffer> clear_;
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
