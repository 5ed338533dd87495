#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::posix {

// How a display server lays out the pixels of a direct-colour image: each
// pixel a whole number of bytes, its channels where the masks say.
struct PixelLayout {
    int bitsPerPixel = 32;  // 16, 24 or 32
    bool lsbFirst = true;   // the pixel's least significant byte comes first
    std::uint32_t redMask = 0xFF0000, greenMask = 0xFF00, blueMask = 0xFF;
};

// Why a layout cannot be read, or empty when it can.
std::string UnreadableLayout(const PixelLayout& layout);

// Rows of pixels, `stride` bytes apart, as 0x00RRGGBB. Channels narrower or
// wider than 8 bits are scaled to 0..255 with rounding, so that a channel's
// full value stays 255.
std::vector<std::uint32_t> ToRgb(const std::uint8_t* data, std::size_t stride, int width,
                                 int height, const PixelLayout& layout);

// The same for pixels of 32 bits, least significant byte first, turned in
// place. Pixels already in the order 0xXXRRGGBB are not touched at all:
// their top byte is to be read by nobody.
void ToRgbInPlace(std::uint32_t* pixels, int width, int height, int stride,
                  const PixelLayout& layout);

}  // namespace vantrel::posix
