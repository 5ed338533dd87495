/*
 * Turns direct-colour pixels from a display server into 0x00RRGGBB. `ChannelOf` splits each mask
 * into a shift and a largest value. `UnreadableLayout` checks those, and `To8Bits` scales with
 * them. `ToRgb` reads pixels byte by byte into a new vector, and `ToRgbInPlace` rewrites a 32-bit
 * buffer. Neither conversion checks the layout itself, so `UnreadableLayout` must pass first.
 */
#include "platform/linux/PixelFormat.h"

#include <bit>

namespace vantrel::posix {
namespace {

// A mask's channel: where it starts and its largest value.
struct Channel {
    int shift = 0;
    std::uint32_t top = 0;
};

// Mask 0xF800 gives shift 11 and top 0x1F. A zero mask returns an empty channel, since countr_zero
// would give 32, and shifting a 32-bit value by 32 is undefined.
Channel ChannelOf(std::uint32_t mask) {
    if (mask == 0) return {};
    const int shift = std::countr_zero(mask);
    return {shift, mask >> shift};
}

// A contiguous channel's top has the form 2^n−1, so top & (top+1) is 0: 0x1F & 0x20 = 0, but 0b101
// & 0b110 = 4. A zero mask also passes, which is why `UnreadableLayout` rejects zero on its own.
bool Contiguous(std::uint32_t mask) {
    const Channel channel = ChannelOf(mask);
    return (channel.top & (channel.top + 1)) == 0;
}

// Rounded scaling keeps the extremes: a 5-bit 31 becomes (7905+15)/31 = 255, and 16 becomes 132.
// The product is 64-bit because a wide channel times 255 can overflow 32 bits.
std::uint32_t To8Bits(std::uint32_t pixel, const Channel& channel) {
    if (channel.top == 0) return 0;
    const std::uint64_t value = (pixel >> channel.shift) & channel.top;
    return static_cast<std::uint32_t>((value * 255 + channel.top / 2) / channel.top);
}

// With `lsbFirst`, byte i is the i-th least significant, so bytes 0x12 0x34 give 0x3412. Otherwise
// the bytes are taken from the end, giving 0x1234.
std::uint32_t PixelAt(const std::uint8_t* at, int bytes, bool lsbFirst) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) {
        const std::uint32_t byte = at[lsbFirst ? i : bytes - 1 - i];
        value |= byte << (8 * i);
    }
    return value;
}

}  // namespace

std::string UnreadableLayout(const PixelLayout& layout) {
    if (layout.bitsPerPixel != 16 && layout.bitsPerPixel != 24 && layout.bitsPerPixel != 32) {
        return std::to_string(layout.bitsPerPixel) + " bits per pixel";
    }
    // Computed in 64 bits because 1 << 32 does not fit in 32. Each mask must lie within the
    // pixel's bits.
    const std::uint64_t room = (std::uint64_t{1} << layout.bitsPerPixel) - 1;
    for (const std::uint32_t mask : {layout.redMask, layout.greenMask, layout.blueMask}) {
        if (mask == 0 || mask > room || !Contiguous(mask))
            return "colour masks that are not channels";
    }
    return {};
}

std::vector<std::uint32_t> ToRgb(const std::uint8_t* data, std::size_t stride, int width,
                                 int height, const PixelLayout& layout) {
    const Channel red = ChannelOf(layout.redMask);
    const Channel green = ChannelOf(layout.greenMask);
    const Channel blue = ChannelOf(layout.blueMask);
    // Each row starts `stride` bytes after the last, so any padding at a row's end is skipped.
    const int bytes = layout.bitsPerPixel / 8;
    std::vector<std::uint32_t> rgb;
    rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* at = data + stride * static_cast<std::size_t>(row);
        for (int column = 0; column < width; ++column, at += bytes) {
            const std::uint32_t pixel = PixelAt(at, bytes, layout.lsbFirst);
            rgb.push_back(To8Bits(pixel, red) << 16 | To8Bits(pixel, green) << 8 |
                          To8Bits(pixel, blue));
        }
    }
    return rgb;
}

void ToRgbInPlace(std::uint32_t* pixels, int width, int height, int stride,
                  const PixelLayout& layout) {
    const Channel red = ChannelOf(layout.redMask);
    const Channel green = ChannelOf(layout.greenMask);
    const Channel blue = ChannelOf(layout.blueMask);
    // Already 0xXXRRGGBB: nothing is written, and the top byte stays as it was.
    if (red.shift == 16 && green.shift == 8 && blue.shift == 0 && red.top == 0xFF &&
        green.top == 0xFF && blue.top == 0xFF) {
        return;
    }
    // With full 8-bit channels, scaling would give back the same value, so plain masking is
    // enough.
    const bool eightBits = red.top == 0xFF && green.top == 0xFF && blue.top == 0xFF;
    for (int row = 0; row < height; ++row) {
        // `stride` counts pixels here, not bytes as in `ToRgb`.
        std::uint32_t* at = pixels + static_cast<std::ptrdiff_t>(row) * stride;
        for (int column = 0; column < width; ++column) {
            const std::uint32_t pixel = at[column];
            if (eightBits) {
                at[column] = ((pixel >> red.shift) & 0xFF) << 16 |
                             ((pixel >> green.shift) & 0xFF) << 8 | ((pixel >> blue.shift) & 0xFF);
            } else {
                at[column] =
                    To8Bits(pixel, red) << 16 | To8Bits(pixel, green) << 8 | To8Bits(pixel, blue);
            }
        }
    }
}

}  // namespace vantrel::posix
