#pragma once

// Pixel buffers the program draws into itself (shared-memory buffers of a
// Wayland surface): 32 bits per pixel, 0xXXRRGGBB, rows `stride` pixels apart.

#include <algorithm>
#include <cstdint>

namespace vantrel::posix {

// A rectangle in a buffer's pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;

    bool operator==(const PixelRect&) const = default;
};

struct RasterTarget {
    std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    int stride = 0;  // in pixels
};

inline bool IsEmpty(const PixelRect& r) {
    return r.width <= 0 || r.height <= 0;
}

inline PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
    const int left = std::max(a.x, b.x);
    const int top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

inline PixelRect Bounds(const RasterTarget& target) {
    return {0, 0, target.width, target.height};
}

inline std::uint32_t* RowOf(RasterTarget& target, int y) {
    return target.pixels + static_cast<std::ptrdiff_t>(y) * target.stride;
}

// Paints the part of `area` that lies on the target with one opaque colour.
inline void Fill(RasterTarget& target, const PixelRect& area, std::uint32_t rgb) {
    const PixelRect on = Intersect(area, Bounds(target));
    const std::uint32_t pixel = 0xFF000000u | (rgb & 0xFFFFFFu);
    for (int y = on.y; y < on.y + on.height; ++y) {
        std::uint32_t* row = RowOf(target, y);
        std::fill(row + on.x, row + on.x + on.width, pixel);
    }
}

// `coverage` (0..255) of an opaque colour over a pixel. All four bytes move
// toward 0xFF,r,g,b, which is right both for XRGB (the top byte is unused)
// and for premultiplied ARGB.
inline std::uint32_t Blend(std::uint32_t under, std::uint32_t rgb, unsigned coverage) {
    const std::uint32_t over = 0xFF000000u | (rgb & 0xFFFFFFu);
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const unsigned below = (under >> shift) & 0xFFu;
        const unsigned above = (over >> shift) & 0xFFu;
        const unsigned mixed = (above * coverage + below * (255u - coverage) + 127u) / 255u;
        out |= static_cast<std::uint32_t>(mixed) << shift;
    }
    return out;
}

}  // namespace vantrel::posix
