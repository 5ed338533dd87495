#pragma once

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/linux/TextRaster.h"

namespace vantrel::x11 {

using posix::PixelRect;
using posix::TextSize;

// A colour as RENDER takes it and as the window's visual stores it.
struct TextColour {
    std::uint32_t rgb = 0;    // 0xRRGGBB
    std::uint32_t pixel = 0;  // the visual's pixel value for it
};

// Text on X windows: the shared rasteriser makes each text's coverage once,
// the server keeps it as an 8-bit picture, and a solid colour is composited
// through it over whatever the window shows (RENDER). Without RENDER, and on
// displays of indexed colours, the coverage becomes a one-bit stencil (half
// coverage or more is ink) for a plain fill, so the text is still there, only
// not smoothed.
class Text {
  public:
    Text(xcb_connection_t* connection, const xcb_screen_t* screen, double dpi);
    ~Text();
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    TextSize Measure(const Font& font, const std::string& text);
    // Draws with the top of the text at `top`, clipped to the rectangle.
    void Draw(xcb_window_t target, const Font& font, const std::string& text, int left, int top,
              const TextColour& colour, const PixelRect& clip);
    // Frees the server's copies of the texts and lets go of the fonts; the
    // connection is not touched again, so it may be closed right after.
    void Release() noexcept;

  private:
    // One text's coverage in the server: a depth-8 picture (RENDER) or a
    // depth-1 stencil (core), placed from the text's left and top.
    struct ServerMask {
        xcb_pixmap_t pixmap = 0;
        xcb_render_picture_t picture = 0;  // 0 for a stencil
        PixelRect area;
    };
    struct RenderFormats {
        xcb_render_pictformat_t alpha = 0;   // 8-bit coverage
        xcb_render_pictformat_t window = 0;  // the root visual's
    };

    const ServerMask& MaskFor(const Font& font, const std::string& text);
    ServerMask Upload(const posix::TextMask& mask);
    void Upload(xcb_pixmap_t pixmap, xcb_gcontext_t gc, std::uint8_t depth, int width, int height,
                const std::vector<std::uint8_t>& rows, int stride);
    void Forget(const ServerMask& mask);
    posix::TextRaster& Raster();
    const std::optional<RenderFormats>& Formats();
    void Composite(xcb_window_t target, const ServerMask& mask, const TextColour& colour,
                   const PixelRect& at, const PixelRect& on);
    void Stencil(xcb_window_t target, const ServerMask& mask, const TextColour& colour,
                 const PixelRect& at, const PixelRect& on);

    xcb_connection_t* connection_;
    const xcb_screen_t* screen_;
    double dpi_;
    std::unique_ptr<posix::TextRaster> raster_;  // made at the first text
    bool formatsAsked_ = false;
    std::optional<RenderFormats> formats_;  // none without RENDER or a fitting format
    xcb_gcontext_t maskGc_ = 0;             // writes into the masks, on their depth
    xcb_gcontext_t fillGc_ = 0;             // the stencil's fill, on the root's depth
    std::map<std::string, ServerMask> masks_;
    std::deque<std::string> maskOrder_;  // oldest first, for the bound
};

}  // namespace vantrel::x11
