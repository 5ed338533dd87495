// How outputs of a Wayland desktop become one picture, and how a pointer
// position on one output's surface finds its pixel in it.
#include <gtest/gtest.h>

#include <vector>

#include "PixelRectOutput.h"
#include "platform/wayland/Layout.h"

namespace vantrel::wayland {
namespace {

struct LayoutCase {
    const char* name;
    std::vector<OutputGeometry> outputs;
    double scale;
    int width, height;
    std::vector<PixelRect> places;
};

TEST(WaylandLayout, PlacesEveryOutputAtTheLargestScale) {
    const LayoutCase cases[] = {
        {"one output at scale 2 keeps its true pixels",
         {{0, 0, 1280, 800, 2560, 1600}},
         2,
         2560,
         1600,
         {{0, 0, 2560, 1600}}},
        {"two outputs side by side at scale 1",
         {{0, 0, 1280, 1024, 1280, 1024}, {1280, 0, 1920, 1080, 1920, 1080}},
         1,
         3200,
         1080,
         {{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}}},
        {"a scale-1 output beside a scale-1.5 one is enlarged to match",
         {{0, 0, 1280, 720, 1920, 1080}, {1280, 0, 1280, 1024, 1280, 1024}},
         1.5,
         3840,
         1536,
         {{0, 0, 1920, 1080}, {1920, 0, 1920, 1536}}},
        {"an output left of the origin: the picture starts at the leftmost",
         {{0, 0, 800, 600, 800, 600}, {-1024, 100, 1024, 768, 1024, 768}},
         1,
         1824,
         868,
         {{1024, 0, 800, 600}, {0, 100, 1024, 768}}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Layout layout(c.outputs);
        EXPECT_DOUBLE_EQ(layout.Scale(), c.scale);
        EXPECT_EQ(layout.Width(), c.width);
        EXPECT_EQ(layout.Height(), c.height);
        ASSERT_EQ(layout.Count(), c.places.size());
        for (std::size_t i = 0; i < c.places.size(); ++i) EXPECT_EQ(layout.Place(i), c.places[i]);
    }
}

TEST(WaylandLayout, PointerPositionsBecomePicturePixels) {
    const Layout scaled({{0, 0, 1280, 800, 2560, 1600}});
    const Layout sideBySide({{0, 0, 1280, 1024, 1280, 1024}, {1280, 0, 1280, 1024, 1280, 1024}});
    struct Case {
        const Layout* layout;
        std::size_t output;
        double x, y;
        int pictureX, pictureY;
    } const cases[] = {
        {&scaled, 0, 100, 50, 200, 100},     // a logical pixel is two picture pixels
        {&scaled, 0, 10.5, 0.75, 21, 1},     // half a logical pixel is one picture pixel
        {&sideBySide, 1, 10, 20, 1290, 20},  // the second output lies right of the first
        {&sideBySide, 0, 1279, 1023, 1279, 1023},
    };
    for (const Case& c : cases) {
        int x = -1, y = -1;
        c.layout->ToPicture(c.output, c.x, c.y, x, y);
        EXPECT_EQ(x, c.pictureX) << c.x;
        EXPECT_EQ(y, c.pictureY) << c.y;
    }
}

// The overlay is one picture pixel short of the layout each way; each
// output's surface covers whole logical pixels of it.
TEST(WaylandLayout, TheOverlayLeavesTheLastColumnAndRowUncovered) {
    const Layout scaled({{0, 0, 1280, 800, 2560, 1600}});
    const Cover one = scaled.CoverOf(0, 2559, 1599);
    EXPECT_EQ(one.logicalWidth, 1279);
    EXPECT_EQ(one.logicalHeight, 799);
    EXPECT_EQ(one.picture, (PixelRect{0, 0, 2558, 1598}));

    const Layout sideBySide({{0, 0, 1280, 1024, 1280, 1024}, {1280, 0, 1280, 900, 1280, 900}});
    const Cover left = sideBySide.CoverOf(0, 2559, 1023);
    EXPECT_EQ(left.logicalWidth, 1280);  // the seam is covered
    EXPECT_EQ(left.logicalHeight, 1023);
    EXPECT_EQ(left.picture, (PixelRect{0, 0, 1280, 1023}));
    const Cover right = sideBySide.CoverOf(1, 2559, 1023);
    EXPECT_EQ(right.logicalWidth, 1279);
    EXPECT_EQ(right.logicalHeight, 900);  // shorter than the layout: all of it
    EXPECT_EQ(right.picture, (PixelRect{1280, 0, 1279, 900}));

    EXPECT_EQ(sideBySide.CoverOf(1, 1280, 1023).logicalWidth, 0);  // a window that misses it
}

TEST(WaylandLayout, PlaceIntoCopiesOrEnlargesAndStaysInsideTheTarget) {
    const std::vector<std::uint32_t> source = {1, 2, 3, 4};  // 2 × 2
    std::vector<std::uint32_t> pixels(5 * 4, 0);
    posix::RasterTarget target{pixels.data(), 5, 4, 5};

    PlaceInto({source.data(), 2, 2, 2}, target, {1, 1, 2, 2});
    EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0, 0, 0, 0, 0,  //
                                                  0, 1, 2, 0, 0,  //
                                                  0, 3, 4, 0, 0,  //
                                                  0, 0, 0, 0, 0}));

    std::fill(pixels.begin(), pixels.end(), 0);
    // Twice the size, from the third column on: the right part is cut off.
    PlaceInto({source.data(), 2, 2, 2}, target, {2, 0, 4, 4});
    EXPECT_EQ(pixels, (std::vector<std::uint32_t>{0, 0, 1, 1, 2,  //
                                                  0, 0, 1, 1, 2,  //
                                                  0, 0, 3, 3, 4,  //
                                                  0, 0, 3, 3, 4}));
}

}  // namespace
}  // namespace vantrel::wayland

namespace vantrel::wayland {
namespace {

// An output's own pixels, 3×2 in rows 4 apart, as each transform shows them
// in a target whose rows are 4 apart too. 90, 180 and mirrored 270 are
// checked against the real compositor end to end.
TEST(WaylandLayout, TurnsAnOutputsPixelsAsItsTransformShowsThem) {
    const std::vector<std::uint32_t> own = {1, 2, 3, 0, 4, 5, 6, 0};
    struct Case {
        int transform;
        int width, height;
        std::vector<std::uint32_t> shown;  // each row's fourth pixel untouched
    };
    const Case cases[] = {
        {0, 3, 2, {1, 2, 3, 9, 4, 5, 6, 9}}, {1, 2, 3, {4, 1, 9, 9, 5, 2, 9, 9, 6, 3, 9, 9}},
        {2, 3, 2, {6, 5, 4, 9, 3, 2, 1, 9}}, {3, 2, 3, {3, 6, 9, 9, 2, 5, 9, 9, 1, 4, 9, 9}},
        {4, 3, 2, {3, 2, 1, 9, 6, 5, 4, 9}}, {5, 2, 3, {1, 4, 9, 9, 2, 5, 9, 9, 3, 6, 9, 9}},
        {6, 3, 2, {4, 5, 6, 9, 1, 2, 3, 9}}, {7, 2, 3, {6, 3, 9, 9, 5, 2, 9, 9, 4, 1, 9, 9}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint32_t> shown(static_cast<std::size_t>(4 * c.height), 9);
        posix::RasterTarget target{shown.data(), c.width, c.height, 4};
        TurnInto({own.data(), 3, 2, 4}, c.transform, target);
        EXPECT_EQ(shown, c.shown) << c.transform;
    }
}

}  // namespace
}  // namespace vantrel::wayland
