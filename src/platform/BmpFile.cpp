/*
 * Serializes an image into the bytes of a Windows bitmap file: a 14-byte file header, a 40-byte
 * info header, then the pixel rows. The sizes are worked out first in 64 bits, so an image too
 * large for the format fails before anything is written.
 */
#include "platform/BmpFile.h"

#include <cstdint>

#include "common/Failure.h"

namespace vantrel {
namespace {

// Header sizes, and 96 dots per inch expressed as pixels per metre.
constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kPixelsPerMetre96Dpi = 3780;

// Appends the low `bytes` bytes of the value in little-endian order, as the format stores every
// number.
void PutLE(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::string EncodeBmp(const PixelView& image) {
    if (image.Width < 0 || image.Height < 0) {
        throw Failure(FailureNumber::InvalidProcedureCall, "Invalid picture size");
    }
    const auto width = static_cast<std::uint64_t>(image.Width);
    const auto height = static_cast<std::uint64_t>(image.Height);
    // Each row is rounded up to a multiple of four bytes. For example, width 5 gives 15 bytes,
    // then (15 + 3) / 4 * 4 = 16, so each row gets one byte of padding.
    const std::uint64_t rowBytes = (width * 3 + 3) / 4 * 4;
    const std::uint64_t pixelBytes = rowBytes * height;
    const std::uint64_t fileSize = kFileHeaderSize + kInfoHeaderSize + pixelBytes;
    // The header's file-size field is 32 bits, so a larger total throws instead of being
    // truncated.
    if (fileSize > 0xFFFFFFFFu) throw Failure(FailureNumber::Overflow, "Overflow");

    std::string out;
    out.reserve(static_cast<std::size_t>(fileSize));
    out += "BM";
    PutLE(out, static_cast<std::uint32_t>(fileSize), 4);
    PutLE(out, 0, 4);  // reserved
    PutLE(out, kFileHeaderSize + kInfoHeaderSize, 4);

    PutLE(out, kInfoHeaderSize, 4);
    PutLE(out, static_cast<std::uint32_t>(image.Width), 4);
    PutLE(out, static_cast<std::uint32_t>(image.Height), 4);  // positive: bottom-up
    PutLE(out, 1, 2);                                         // planes
    PutLE(out, 24, 2);                                        // bits per pixel
    PutLE(out, 0, 4);                                         // BI_RGB
    PutLE(out, static_cast<std::uint32_t>(pixelBytes), 4);
    PutLE(out, kPixelsPerMetre96Dpi, 4);
    PutLE(out, kPixelsPerMetre96Dpi, 4);
    PutLE(out, 0, 4);  // palette colours used
    PutLE(out, 0, 4);  // important colours

    const std::size_t padding = static_cast<std::size_t>(rowBytes - width * 3);
    // Rows are written from the bottom row up, so the positive height in the header matches the
    // order.
    for (std::int32_t y = image.Height - 1; y >= 0; --y) {
        const std::uint32_t* row = image.Pixels + static_cast<std::ptrdiff_t>(y) * image.Stride;
        for (std::int32_t x = 0; x < image.Width; ++x) {
            PutLE(out, row[x] & 0xFFFFFF, 3);  // blue, green, red
        }
        out.append(padding, '\0');
    }
    return out;
}

}  // namespace vantrel
