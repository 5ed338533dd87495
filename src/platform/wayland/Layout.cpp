/*
 * Turns the outputs' logical geometry into one desktop picture and maps points and covers between
 * the two. The constructor fixes the origin (the smallest logical corner), the scale and each
 * output's place. ToPicture and CoverOf only read these, so a Layout does not change once built.
 * The free functions copy pixel blocks into raster targets, either turned by an output transform
 * or resized to the nearest pixel.
 */
#include "platform/wayland/Layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace vantrel::wayland {
namespace {

// Halves round away from zero, so 1279.5 gives 1280.
int Round(double value) {
    return static_cast<int>(std::lround(value));
}

}  // namespace

Layout::Layout(std::vector<OutputGeometry> outputs) : outputs_(std::move(outputs)) {
    // With no outputs the defaults stand: scale 1, an empty picture and no places. Any indexed
    // call then throws from at().
    if (outputs_.empty()) return;
    originX_ = INT_MAX;
    originY_ = INT_MAX;
    int right = INT_MIN, bottom = INT_MIN;
    for (const OutputGeometry& output : outputs_) {
        originX_ = std::min(originX_, output.logicalX);
        originY_ = std::min(originY_, output.logicalY);
        right = std::max(right, output.logicalX + output.logicalWidth);
        bottom = std::max(bottom, output.logicalY + output.logicalHeight);
        // Zero-width outputs are skipped to avoid dividing by zero. scale_ starts at 1 and never
        // falls below it; a 2560-pixel output of 1280 logical pixels makes it 2.
        if (output.logicalWidth > 0) {
            scale_ =
                std::max(scale_, static_cast<double>(output.bufferWidth) / output.logicalWidth);
        }
    }
    // Edges are placed, not sizes, so outputs that touch still touch.
    for (const OutputGeometry& output : outputs_) {
        // At scale 1.5, an output at logical 0 that is 853 wide and its neighbour at 853 both get
        // the edge round(1279.5) = 1280. The two meet with no gap, though the second's width is
        // 2559 − 1280 = 1279.
        const int left = Round((output.logicalX - originX_) * scale_);
        const int top = Round((output.logicalY - originY_) * scale_);
        places_.push_back(
            {left, top, Round((output.logicalX + output.logicalWidth - originX_) * scale_) - left,
             Round((output.logicalY + output.logicalHeight - originY_) * scale_) - top});
    }
    width_ = Round((right - originX_) * scale_);
    height_ = Round((bottom - originY_) * scale_);
}

void Layout::ToPicture(std::size_t index, double x, double y, int& pictureX, int& pictureY) const {
    const OutputGeometry& output = outputs_.at(index);
    // Floor, not rounding, so every point inside a picture pixel maps to that pixel: at scale 1.5,
    // 10.5 logical pixels from the origin lands in pixel 15.
    pictureX = static_cast<int>(std::floor((output.logicalX - originX_ + x) * scale_));
    pictureY = static_cast<int>(std::floor((output.logicalY - originY_ + y) * scale_));
}

Cover Layout::CoverOf(std::size_t index, int width, int height) const {
    const OutputGeometry& output = outputs_.at(index);
    const int offsetX = output.logicalX - originX_;
    const int offsetY = output.logicalY - originY_;
    // The window's picture size is turned back into whole logical pixels; the 1e-9 keeps an exact
    // quotient from falling one short. At scale 1.5, on an output at the origin, a window 1000
    // wide gives 666, whose right edge round(999) drops the last column.
    const int logicalWidth = std::min(
        output.logicalWidth, static_cast<int>(std::floor(width / scale_ + 1e-9)) - offsetX);
    const int logicalHeight = std::min(
        output.logicalHeight, static_cast<int>(std::floor(height / scale_ + 1e-9)) - offsetY);
    if (logicalWidth <= 0 || logicalHeight <= 0) return {};
    const PixelRect& place = places_.at(index);
    // Clamped so that rounding never reaches past the window.
    const int right = std::min(Round((offsetX + logicalWidth) * scale_), width);
    const int bottom = std::min(Round((offsetY + logicalHeight) * scale_), height);
    return {logicalWidth, logicalHeight, {place.x, place.y, right - place.x, bottom - place.y}};
}

// Every turn and mirror moves a pixel by a fixed step per column and per
// row of the source, so each source row is one run of steps.
void TurnInto(const PixelBlock& own, int transform, posix::RasterTarget& shown) {
    transform &= 7;
    const int quarter = transform & 3;     // quarter turns, clockwise on the screen
    const bool mirrored = transform >= 4;  // then left and right change places
    const auto index = [&](int x, int y) {
        int screenX = x, screenY = y;
        if (quarter == 1) screenX = own.height - 1 - y, screenY = x;
        if (quarter == 2) screenX = own.width - 1 - x, screenY = own.height - 1 - y;
        if (quarter == 3) screenX = y, screenY = own.width - 1 - x;
        if (mirrored) screenX = shown.width - 1 - screenX;
        return static_cast<std::ptrdiff_t>(screenY) * shown.stride + screenX;
    };
    // The mapping is affine, so three samples give the start and both steps. Turned a quarter, a 4
    // × 3 block into a target of stride 3 starts at 2 and steps +3 per column and −1 per row.
    // shown must have the turned size, since offsets are not bounded here.
    const std::ptrdiff_t origin = index(0, 0);
    const std::ptrdiff_t perColumn = index(1, 0) - origin;
    const std::ptrdiff_t perRow = index(0, 1) - origin;
    for (int y = 0; y < own.height; ++y) {
        const std::uint32_t* row = own.pixels + static_cast<std::ptrdiff_t>(y) * own.stride;
        std::ptrdiff_t at = origin + perRow * y;
        for (int x = 0; x < own.width; ++x, at += perColumn) shown.pixels[at] = row[x];
    }
}

void PlaceInto(const PixelBlock& source, posix::RasterTarget& target, const PixelRect& area) {
    if (source.width <= 0 || source.height <= 0 || area.width <= 0 || area.height <= 0) return;
    const PixelRect on = posix::Intersect(area, posix::Bounds(target));
    const bool same = source.width == area.width && source.height == area.height;
    for (int y = on.y; y < on.y + on.height; ++y) {
        // When sizes differ, a 100-row source spread over 150 rows maps row 149 to 99.
        const int sourceY =
            same ? y - area.y : NearestSource(y - area.y, source.height, area.height);
        const std::uint32_t* from =
            source.pixels + static_cast<std::ptrdiff_t>(sourceY) * source.stride;
        std::uint32_t* to = posix::RowOf(target, y);
        if (same) {
            // Adding on.x − area.x skips the source columns clipped off on the left.
            std::memcpy(to + on.x, from + (on.x - area.x),
                        static_cast<std::size_t>(on.width) * sizeof(std::uint32_t));
            continue;
        }
        for (int x = on.x; x < on.x + on.width; ++x) {
            to[x] = from[NearestSource(x - area.x, source.width, area.width)];
        }
    }
}

}  // namespace vantrel::wayland
