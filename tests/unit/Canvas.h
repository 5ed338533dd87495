/*
 * Gives raster tests a padded pixel buffer and the checks to run over it. A Canvas fills every
 * visible pixel with one background colour and every padding column with kPadding. It hands out a
 * RasterTarget whose row length covers the padding. Afterwards a test can ask whether the padding
 * survived, which rectangle differs from the background, and whether a colour appears at all.
 * Inside and Describe compare and print the PixelRects that these checks return.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/Raster.h"

namespace vantrel::test {

// A pixel buffer whose rows are longer than its width, as shared-memory
// buffers may be; the columns past the width must never be written.
struct Canvas {
    // PaddingIntact compares this full 32-bit value, top byte included, so any write into a
    // padding cell shows.
    static constexpr std::uint32_t kPadding = 0xA5A5A5A5;
    static constexpr int kPaddingColumns = 3;

    int width, height;
    std::uint32_t background;
    std::vector<std::uint32_t> pixels;

    // The padding is written after the fill, so each row ends in three kPadding values; a 2 × 1
    // canvas holds 5 values.
    Canvas(int w, int h, std::uint32_t rgb)
        : width(w),
          height(h),
          background(rgb),
          pixels(static_cast<std::size_t>(w + kPaddingColumns) * h, rgb) {
        for (int y = 0; y < h; ++y) {
            for (int x = w; x < w + kPaddingColumns; ++x) pixels[Index(x, y)] = kPadding;
        }
    }
    // Rows are width + kPaddingColumns apart: on a 4-wide canvas, (2, 1) is index 7 + 2 = 9.
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * (width + kPaddingColumns) + x;
    }
    // The top byte is masked off, so comparisons see only red, green and blue.
    std::uint32_t At(int x, int y) const { return pixels[Index(x, y)] & 0xFFFFFF; }
    // The last value is the full row length, so the code under test must step over the padding
    // itself.
    posix::RasterTarget Target() { return {pixels.data(), width, height, width + kPaddingColumns}; }

    bool PaddingIntact() const {
        for (int y = 0; y < height; ++y) {
            for (int x = width; x < width + kPaddingColumns; ++x) {
                if (pixels[Index(x, y)] != kPadding) return false;
            }
        }
        return true;
    }
    // The smallest rectangle within `area` holding every pixel there that is
    // not `rgb`.
    posix::PixelRect Differing(std::uint32_t rgb, const posix::PixelRect& area) const {
        // Starts with an empty range, left past the right edge and right at -1, so the first
        // differing pixel sets all four bounds.
        int left = width, top = height, right = -1, bottom = -1;
        // The caller must keep `area` within width × height, because At checks no bounds.
        for (int y = area.y; y < area.y + area.height; ++y) {
            for (int x = area.x; x < area.x + area.width; ++x) {
                if (At(x, y) == rgb) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        // If right is still -1, nothing differed, and a value-initialised PixelRect is returned.
        if (right < 0) return {};
        // The bounds are inclusive, hence the +1: differing pixels at x 3 and x 5 give width 3.
        return {left, top, right - left + 1, bottom - top + 1};
    }
    posix::PixelRect Inked() const { return Differing(background, {0, 0, width, height}); }
    // Only visible pixels are searched, never the padding columns.
    bool Has(std::uint32_t rgb) const {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (At(x, y) == rgb) return true;
            }
        }
        return false;
    }
};

// True when inner lies wholly within outer; edges may coincide, so a rectangle is inside itself.
inline bool Inside(const posix::PixelRect& inner, const posix::PixelRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

// Prints the corner, then the size, for example "3,4 10x2", for failure messages.
inline std::string Describe(const posix::PixelRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

}  // namespace vantrel::test
