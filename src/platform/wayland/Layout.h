#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/linux/Raster.h"

namespace vantrel::wayland {

using posix::PixelRect;

// One output as the compositor describes it: its place and size in the
// desktop's logical coordinates, and the size of its true pixels.
struct OutputGeometry {
    int logicalX = 0, logicalY = 0, logicalWidth = 0, logicalHeight = 0;
    int bufferWidth = 0, bufferHeight = 0;
    std::uint32_t name = 0;  // the compositor's name of the output
};

// What one output's overlay surface shows: its size in logical pixels and
// the part of the picture drawn into it.
struct Cover {
    int logicalWidth = 0, logicalHeight = 0;
    PixelRect picture;
};

// The desktop as one picture. Every output is placed at its logical place
// times the largest scale among the outputs, so an output at that scale
// keeps its true pixels and one at a lower scale is enlarged to match.
class Layout {
  public:
    Layout() = default;
    explicit Layout(std::vector<OutputGeometry> outputs);

    // Picture pixels per logical pixel.
    double Scale() const { return scale_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    std::size_t Count() const { return outputs_.size(); }
    const OutputGeometry& Output(std::size_t index) const { return outputs_.at(index); }
    // Where output `index` lies in the picture.
    const PixelRect& Place(std::size_t index) const { return places_.at(index); }

    // A point on output `index`, in its surface-local logical coordinates,
    // as the picture pixel under it.
    void ToPicture(std::size_t index, double x, double y, int& pictureX, int& pictureY) const;

    // What output `index` shows of a window that covers the picture from its
    // top-left corner to width × height: whole logical pixels only, so at a
    // scale above 1 the window's last picture pixel may round down to the
    // logical pixel before it. An empty cover when the window misses it.
    Cover CoverOf(std::size_t index, int width, int height) const;

  private:
    std::vector<OutputGeometry> outputs_;
    std::vector<PixelRect> places_;
    double scale_ = 1;
    int originX_ = 0, originY_ = 0;
    int width_ = 0, height_ = 0;
};

// Pixels of 0x00RRGGBB (or any 32-bit value), rows `stride` pixels apart.
struct PixelBlock {
    const std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    int stride = 0;
};

// Writes an output's own pixels (a screencopy frame: the output as its
// device is fed) into `shown` turned the way the user sees them, by the
// output's transform as wl_output names it: 0 normal, 1–3 turned by 90, 180,
// 270 degrees, 4–7 the same after a mirror image. Sides swap for the odd
// ones; `shown` has the turned size.
void TurnInto(const PixelBlock& own, int transform, posix::RasterTarget& shown);
inline bool SwapsSides(int transform) {
    return (transform & 1) != 0;
}

// The source index that a target index maps to when `from` pixels are
// spread over `to`.
inline int NearestSource(int index, int from, int to) {
    return static_cast<int>((static_cast<std::int64_t>(index) * from) / to);
}

// Puts `source` into `area` of the target: row by row when the sizes agree,
// else enlarged or reduced to the nearest source pixel. Clipped to the target.
void PlaceInto(const PixelBlock& source, posix::RasterTarget& target, const PixelRect& area);

}  // namespace vantrel::wayland
