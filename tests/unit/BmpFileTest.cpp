/*
 * Checks EncodeBmp's output in two ways: by reading header fields straight out of the bytes, and
 * by giving the written file to ImageMagick and comparing every decoded pixel with the input.
 * Widths 1 to 5 need 24-bit rows of 3, 6, 9, 12 and 15 bytes, so the padding runs through 1, 2, 3,
 * 0 and 1 bytes. The second test gives the encoder a window of a wider buffer through its last
 * argument, the row length in pixels.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "Decoder.h"
#include "platform/BmpFile.h"

namespace vantrel {
namespace {

// Copies four bytes from `at` into an integer in host byte order, which matches the file's
// little-endian fields on a little-endian host.
std::uint32_t ReadLE32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Every row width needs a different padding; each pixel is distinct.
TEST(BmpFile, ImageMagickReadsBackEveryPixelOfEveryRowPadding) {
    const auto dir = std::filesystem::temp_directory_path();
    for (int width = 1; width <= 5; ++width) {
        for (int height : {1, 3}) {
            std::vector<std::uint32_t> pixels;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    // For width 5, x reaches 4 and y reaches 2, so red tops out at 0xE8, green at
                    // 0xA2 and blue at 0x8A, and no channel carries into the next.
                    pixels.push_back(
                        static_cast<std::uint32_t>(x * 0x3A0000 + y * 0x005100 + 0x17 * (x + y)));
                }
            }
            const std::string bytes = EncodeBmp({width, height, pixels.data(), width});
            // Three bytes a pixel, rounded up to a multiple of four: width 5 gives 15 bytes,
            // stored as 16.
            const std::size_t rowBytes = (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
            // 54 bytes of file and info header come before the pixel rows.
            EXPECT_EQ(bytes.size(), 54 + rowBytes * static_cast<std::size_t>(height));
            EXPECT_EQ(ReadLE32(bytes, 2), bytes.size());
            EXPECT_EQ(bytes[28], 24);                                            // bits per pixel
            EXPECT_EQ(ReadLE32(bytes, 22), static_cast<std::uint32_t>(height));  // bottom-up

            // The size is in the name, so each case writes its own file.
            const auto file = dir / ("vantrel-bmp-" + std::to_string(width) + "x" +
                                     std::to_string(height) + ".bmp");
            std::ofstream(file, std::ios::binary) << bytes;
            const test::Decoded decoded = test::DecodeWithImageMagick(file);
            std::filesystem::remove(file);
            ASSERT_EQ(decoded.Width, width);
            ASSERT_EQ(decoded.Height, height);
            // Decoded rows are top-down, so equality also shows that the encoder flipped the rows.
            EXPECT_EQ(decoded.Pixels, pixels) << width << "x" << height;
        }
    }
}

TEST(BmpFile, TakesRowsFromAWiderImage) {
    // A 2 x 2 window into a 4-pixel-wide image.
    const std::uint32_t pixels[] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Starting one pixel in with a row length of 4 selects 2 and 3 from the top row and 6 and 7
    // from the bottom row.
    const std::string bytes = EncodeBmp({2, 2, pixels + 1, 4});
    // Bottom row first: 6, 7, then 2, 3; blue, green, red per pixel.
    EXPECT_EQ(static_cast<unsigned char>(bytes[54]), 6);
    // The second pixel's blue byte comes three bytes after the first pixel's.
    EXPECT_EQ(static_cast<unsigned char>(bytes[57]), 7);
    // The bottom row takes 6 bytes plus 2 of padding, so the top row starts at 54 + 8 = 62.
    EXPECT_EQ(static_cast<unsigned char>(bytes[62]), 2);
}

}  // namespace
}  // namespace vantrel
