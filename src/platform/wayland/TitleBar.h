#pragma once

#include <string>

#include "platform/linux/Raster.h"
#include "platform/linux/TextRaster.h"

namespace vantrel::wayland {

// The frame and title bar the program draws around its own small windows
// where the compositor draws none. The window's surface then holds, from the
// outside in: a one-pixel frame line, the bar across the top, the content.
// Lengths are logical pixels; the buffer holds them × the output's scale.
class TitleBar {
  public:
    static constexpr int kFrameWidth = 1;
    static constexpr int kBarHeight = 18;

    enum class Part { Outside, Frame, Bar, Content };

    explicit TitleBar(posix::TextRaster& text);

    // Where the content lies in the surface (logical pixels).
    static posix::PixelRect ContentArea(int contentWidth, int contentHeight);
    // The surface's size around content of the given size (logical pixels).
    static int OuterWidth(int contentWidth);
    static int OuterHeight(int contentHeight);

    // Which part of a surface of `outer` logical size lies under a
    // surface-local point; a press on the Bar starts moving the window.
    static Part HitTest(double x, double y, int outerWidth, int outerHeight);

    // Paints frame and bar into the whole window's buffer, `scale` buffer
    // pixels per logical one; the content area is left as it is. A title
    // wider than the bar is cut at the bar's end.
    void Draw(posix::RasterTarget& window, int scale, const std::string& title, bool active) const;

  private:
    posix::TextRaster& text_;
};

}  // namespace vantrel::wayland
