// The frozen desktop on Wayland as the program keeps it: each output's own
// pixels in a sheet of their own, read as one picture at the largest scale,
// and shown part for part.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "PixelRectOutput.h"
#include "platform/wayland/DesktopPicture.h"

namespace vantrel::wayland {
namespace {

// A sheet whose pixel (x, y) holds `base` + 10 × y + x, its top byte set
// as a compositor may leave it.
std::shared_ptr<Sheet> Numbered(int width, int height, std::uint32_t base) {
    auto sheet = std::make_shared<Sheet>(width, height);
    posix::RasterTarget pixels = sheet->Target();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            posix::RowOf(pixels, y)[x] = 0xFF000000u | (base + 10 * y + x);
    }
    return sheet;
}

std::vector<std::uint32_t> Row(const DesktopPicture& picture, int y, int x, int count) {
    std::vector<std::uint32_t> row(static_cast<std::size_t>(count), 0xDEAD);
    picture.ReadRow(y, x, count, row.data());
    return row;
}

// Two outputs side by side, the left at scale 2 (4×2 true pixels for 2×1
// logical), the right at scale 1 (3×2 logical), 1 logical pixel lower: the
// picture is at scale 2, the right one's pixels enlarged to 2×2 blocks,
// black where no output lies.
DesktopPicture Mixed() {
    return {Layout({{0, 0, 2, 1, 4, 2}, {2, 1, 3, 2, 3, 2}}),
            {Numbered(4, 2, 100), Numbered(3, 2, 200)}};
}

TEST(WaylandPicture, RowsReadEveryOutputAtThePicturesScaleAndBlackBetween) {
    const DesktopPicture picture = Mixed();
    ASSERT_EQ(picture.layout.Width(), 10);
    ASSERT_EQ(picture.layout.Height(), 6);
    EXPECT_EQ(Row(picture, 1, 0, 10),
              (std::vector<std::uint32_t>{110, 111, 112, 113, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Row(picture, 3, 0, 10),
              (std::vector<std::uint32_t>{0, 0, 0, 0, 200, 200, 201, 201, 202, 202}));
    EXPECT_EQ(Row(picture, 5, 5, 4), (std::vector<std::uint32_t>{210, 211, 211, 212}));
}

// A later output covers an earlier one where they overlap, as on screen.
TEST(WaylandPicture, TheLaterOfTwoOverlappingOutputsIsSeen) {
    const DesktopPicture picture{Layout({{0, 0, 3, 1, 3, 1}, {1, 0, 3, 1, 3, 1}}),
                                 {Numbered(3, 1, 100), Numbered(3, 1, 200)}};
    EXPECT_EQ(Row(picture, 0, 0, 4), (std::vector<std::uint32_t>{100, 200, 201, 202}));
}

// A crop is the sheet itself where one output holds all of it pixel for
// pixel; where it would need enlarging, spans outputs, or lies under a later
// one, it is not.
TEST(WaylandPicture, OnlyAnAreaOfOneSheetPixelForPixelIsSeenInPlace) {
    const DesktopPicture picture = Mixed();
    const std::optional<PictureView> view = picture.ViewOf({1, 0, 2, 2});
    ASSERT_TRUE(view.has_value());
    EXPECT_EQ(view->pixels[0] & 0xFFFFFFu, 101u);
    EXPECT_EQ(view->pixels[view->stride + 1] & 0xFFFFFFu, 112u);
    EXPECT_EQ(view->sheet, picture.sheets[0]);

    EXPECT_FALSE(picture.ViewOf({4, 2, 2, 2}).has_value());  // the enlarged output
    EXPECT_FALSE(picture.ViewOf({3, 0, 2, 1}).has_value());  // beyond its output
    const DesktopPicture overlapping{Layout({{0, 0, 3, 1, 3, 1}, {2, 0, 3, 1, 3, 1}}),
                                     {Numbered(3, 1, 100), Numbered(3, 1, 200)}};
    EXPECT_FALSE(overlapping.ViewOf({1, 0, 2, 1}).has_value());
    EXPECT_TRUE(overlapping.ViewOf({0, 0, 2, 1}).has_value());
}

// Where a picture area falls on a sheet: at a lower scale every picture
// pixel it touches counts, so a one-pixel edge keeps a pixel; counted from
// an origin for a part drawn apart.
TEST(WaylandPicture, PictureAreasFallOnTheSheetPixelsTheyTouch) {
    const SheetPlace enlarged{{4, 2, 6, 4}, 3, 2};
    EXPECT_EQ(enlarged.ToSheet({5, 3, 1, 1}), (PixelRect{0, 0, 1, 1}));
    EXPECT_EQ(enlarged.ToSheet({5, 2, 2, 4}), (PixelRect{0, 0, 2, 2}));
    EXPECT_EQ(enlarged.ToSheet({0, 0, 5, 3}), (PixelRect{0, 0, 1, 1}));  // cut to the place
    EXPECT_EQ(enlarged.ToSheet({0, 0, 4, 2}), (PixelRect{}));            // beside it
    EXPECT_EQ(enlarged.ColumnOf(3), -1);  // beyond the edge, still where it falls
    const SheetPlace part{{0, 0, 10, 10}, 10, 10, 4, 6};
    EXPECT_EQ(part.ToSheet({5, 7, 2, 2}), (PixelRect{1, 1, 2, 2}));
    EXPECT_EQ(part.RowOf(2), -4);
}

// A picture made from plain pixels (the portal's, or a window's own) gets a
// sheet per output as large as its place; what the pixels do not reach is
// black.
TEST(WaylandPicture, PlainPixelsBecomeSheetsOfTheOutputsPlaces) {
    const std::vector<std::uint32_t> pixels = {1, 2, 3, 4};  // 2 × 2
    const DesktopPicture picture = PictureOf(Layout({{0, 0, 2, 1, 4, 2}, {2, 0, 1, 1, 1, 1}}),
                                             {pixels.data(), 2, 2, 2}, {0, 0, 5, 2});
    ASSERT_EQ(picture.sheets.size(), 2u);
    EXPECT_EQ(picture.sheets[1]->Width(), 2);  // its place at scale 2
    EXPECT_EQ(Row(picture, 0, 0, 6), (std::vector<std::uint32_t>{1, 1, 1, 2, 2, 0}));
    EXPECT_EQ(Row(picture, 1, 0, 6), (std::vector<std::uint32_t>{3, 3, 3, 4, 4, 0}));
}

}  // namespace
}  // namespace vantrel::wayland
