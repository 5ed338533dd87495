// Reading direct-colour pixels as the X server lays them out: every width,
// byte order and mask layout a display may use. Each case is one pixel of
// a known colour, written by hand in the server's bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/linux/PixelFormat.h"

namespace vantrel::posix {
namespace {

struct Case {
    const char* name;
    PixelLayout layout;
    std::vector<std::uint8_t> bytes;  // one pixel, then padding
    std::uint32_t rgb;
};

TEST(PixelFormat, EachLayoutReadsItsOwnChannels) {
    const Case cases[] = {
        // 5-6-5: red 10000, green 011111, blue 00001
        {"16 bits, least significant byte first",
         {16, true, 0xF800, 0x07E0, 0x001F},
         {0xE1, 0x83},
         0x847D08},
        {"16 bits, most significant byte first",
         {16, false, 0xF800, 0x07E0, 0x001F},
         {0x83, 0xE1},
         0x847D08},
        {"16 bits, full channels", {16, true, 0xF800, 0x07E0, 0x001F}, {0xFF, 0xFF}, 0xFFFFFF},
        // 5-5-5 with the top bit unused
        {"15 bits in 16", {16, true, 0x7C00, 0x03E0, 0x001F}, {0x1F, 0x7C}, 0xFF00FF},
        {"24 bits packed", {24, true, 0xFF0000, 0xFF00, 0xFF}, {0x33, 0x22, 0x11}, 0x112233},
        {"32 bits, blue in the high byte",
         {32, false, 0xFF, 0xFF00, 0xFF0000},
         {0x00, 0x33, 0x22, 0x11},
         0x112233},
        // 10-10-10: red 1023, green 512, blue 1
        {"30 bits in 32",
         {32, true, 0x3FF00000, 0xFFC00, 0x3FF},
         {0x01, 0x00, 0xF8, 0x3F},
         0xFF8000},
    };
    for (const Case& test : cases) {
        std::vector<std::uint8_t> row = test.bytes;
        const std::vector<std::uint32_t> rgb = ToRgb(row.data(), row.size(), 1, 1, test.layout);
        ASSERT_EQ(rgb.size(), 1u) << test.name;
        EXPECT_EQ(rgb[0], test.rgb) << test.name << std::hex << ": got " << rgb[0];
        EXPECT_EQ(UnreadableLayout(test.layout), "") << test.name;
    }
}

// Rows end in padding that must not be read as pixels.
TEST(PixelFormat, RowsStartWhereTheStrideSays) {
    const std::vector<std::uint8_t> rows = {0x1F, 0x00, 0xAA, 0xAA,   // blue, padding
                                            0x00, 0xF8, 0xAA, 0xAA};  // red, padding
    const std::vector<std::uint32_t> rgb =
        ToRgb(rows.data(), 4, 1, 2, {16, true, 0xF800, 0x07E0, 0x001F});
    EXPECT_EQ(rgb, (std::vector<std::uint32_t>{0x0000FF, 0xFF0000}));
}

// A screen's frame turned into 0x00RRGGBB where it lies, in the layouts of
// the compositors' 32-bit formats; the pixel after each row's width (the
// padding up to the stride) is left alone. Frames already in that order are
// not touched: their top byte is read by nobody.
TEST(PixelFormat, ThirtyTwoBitPixelsTurnInPlace) {
    struct InPlace {
        const char* name;
        PixelLayout layout;
        std::uint32_t pixel, rgb;
    } const cases[] = {
        {"XRGB8888: as it is, top byte and all",
         {32, true, 0xFF0000, 0xFF00, 0xFF},
         0xAB112233,
         0xAB112233},
        {"XBGR8888", {32, true, 0xFF, 0xFF00, 0xFF0000}, 0xFF332211, 0x112233},
        {"XRGB2101010: red 1023, green 512, blue 1",
         {32, true, 0x3FF00000, 0xFFC00, 0x3FF},
         0xFFF80001,
         0xFF8000},
    };
    for (const InPlace& test : cases) {
        std::vector<std::uint32_t> rows = {test.pixel, 7, test.pixel, 7};  // 1 pixel, stride 2
        ToRgbInPlace(rows.data(), 1, 2, 2, test.layout);
        EXPECT_EQ(rows, (std::vector<std::uint32_t>{test.rgb, 7, test.rgb, 7})) << test.name;
    }
}

TEST(PixelFormat, LayoutsThatCannotBeReadSayWhy) {
    EXPECT_NE(UnreadableLayout({8, true, 0xE0, 0x1C, 0x03}), "");
    EXPECT_NE(UnreadableLayout({16, true, 0, 0x07E0, 0x001F}), "");
    EXPECT_NE(UnreadableLayout({16, true, 0x1F800, 0x07E0, 0x001F}), "");  // beyond the pixel
    EXPECT_NE(UnreadableLayout({32, true, 0xF0F000, 0xFF00, 0xFF}), "");   // not one run of bits
}

}  // namespace
}  // namespace vantrel::posix
