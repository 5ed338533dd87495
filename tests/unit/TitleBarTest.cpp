// The title bar and frame the program draws itself on desktops without
// server-side decorations, drawn with the fonts installed on this machine.
#include <gtest/gtest.h>

#include <string>

#include "Canvas.h"
#include "Fonts.h"
#include "platform/wayland/TitleBar.h"

namespace vantrel::wayland {
namespace {

using Part = TitleBar::Part;
using test::Canvas;
using test::Describe;
using test::Inside;

constexpr std::uint32_t kContent = 0x123456;  // what the window's own drawing left
constexpr int kCountdownWidth = 68, kCountdownHeight = 34;

TEST(TitleBarLayout, ThePartUnderEachPointOfTheCountdownWindow) {
    // The outer size is the content plus the frame on every side and the bar above.
    const int outerWidth = TitleBar::OuterWidth(kCountdownWidth);
    const int outerHeight = TitleBar::OuterHeight(kCountdownHeight);
    const posix::PixelRect content = TitleBar::ContentArea(kCountdownWidth, kCountdownHeight);
    EXPECT_EQ(content.x + content.width + TitleBar::kFrameWidth, outerWidth);
    EXPECT_EQ(content.y + content.height + TitleBar::kFrameWidth, outerHeight);
    EXPECT_EQ(content.y, TitleBar::kFrameWidth + TitleBar::kBarHeight);

    // Points are probed just either side of each boundary, such as 0.9 against 1 and barBottom -
    // 0.1 against barBottom, to show how fractional positions are classed.
    const double w = outerWidth, h = outerHeight;
    const double barBottom = content.y;  // the first row of the content
    struct Case {
        double x, y;
        Part part;
    };
    const Case cases[] = {
        {-0.5, 10, Part::Outside},   {10, -0.5, Part::Outside},
        {w, 10, Part::Outside},      {10, h, Part::Outside},
        {0, 0, Part::Frame},         {0.9, 10, Part::Frame},
        {w - 0.5, 10, Part::Frame},  {10, h - 0.5, Part::Frame},
        {1, 1, Part::Bar},           {w / 2.0, barBottom - 0.1, Part::Bar},
        {w - 1.1, 1, Part::Bar},     {w / 2.0, barBottom, Part::Content},
        {1, h - 1.1, Part::Content}, {w - 1.1, h - 1.1, Part::Content},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TitleBar::HitTest(c.x, c.y, outerWidth, outerHeight), c.part)
            << c.x << "," << c.y;
    }
}

class TitleBarTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!test::AnyFontInstalled()) GTEST_SKIP() << "no font is installed (fc-list lists none)";
    }
    static void TearDownTestSuite() { test::ReleaseFontconfig(); }

    // The canvas is the scaled outer window filled with the content colour, so anything the bar
    // leaves undrawn stays kContent.
    Canvas Window(int scale, const std::string& title, bool active) {
        Canvas canvas(TitleBar::OuterWidth(kCountdownWidth) * scale,
                      TitleBar::OuterHeight(kCountdownHeight) * scale, kContent);
        posix::RasterTarget target = canvas.Target();
        bar.Draw(target, scale, title, active);
        return canvas;
    }

    posix::TextRaster text;
    TitleBar bar{text};
};

// Frame ring, bar and title, at both scales and for a title too long for the
// bar; the content is never drawn over.
TEST_F(TitleBarTest, FrameAndBarSurroundTheUntouchedContentAndHoldTheTitle) {
    for (const std::string title : {"残り時間", "Vantrel", "ビットマップを編集できない"}) {
        int titleHeight = 0;
        for (const int scale : {1, 2}) {
            for (const bool active : {true, false}) {
                SCOPED_TRACE(title + " at scale " + std::to_string(scale) +
                             (active ? " active" : " inactive"));
                const Canvas c = Window(scale, title, active);
                const int f = TitleBar::kFrameWidth * scale;
                // The corner pixel gives the frame colour; every pixel within f of any edge must
                // match it exactly.
                const std::uint32_t frame = c.At(0, 0);
                for (int y = 0; y < c.height; ++y) {
                    for (int x = 0; x < c.width; ++x) {
                        const bool ring = x < f || y < f || x >= c.width - f || y >= c.height - f;
                        if (ring) {
                            ASSERT_EQ(c.At(x, y), frame) << x << "," << y;
                        }
                    }
                }
                const posix::PixelRect bar{f, f, c.width - 2 * f, TitleBar::kBarHeight * scale};
                // The bar colour is sampled at the bar's top right pixel and must differ from both
                // the frame and the content.
                const std::uint32_t barColour = c.At(bar.x + bar.width - 1, bar.y);
                EXPECT_NE(barColour, frame);
                EXPECT_NE(barColour, kContent);

                posix::PixelRect content = TitleBar::ContentArea(kCountdownWidth, kCountdownHeight);
                // ContentArea is in unscaled units, so each field is multiplied by the scale.
                content = {content.x * scale, content.y * scale, content.width * scale,
                           content.height * scale};
                EXPECT_TRUE(posix::IsEmpty(c.Differing(kContent, content)))
                    << Describe(c.Differing(kContent, content));

                // The title stands inside the bar, clear of both its ends.
                const posix::PixelRect ink = c.Differing(barColour, bar);
                ASSERT_FALSE(posix::IsEmpty(ink));
                // The title keeps one scaled pixel clear at each end of the bar, even when it is
                // too long to fit.
                EXPECT_TRUE(Inside(ink, {bar.x + scale, bar.y, bar.width - 2 * scale, bar.height}))
                    << Describe(ink) << " in " << Describe(bar);
                EXPECT_GE(ink.height, 6 * scale) << "a title of readable size";
                if (scale == 1) titleHeight = ink.height;
                if (scale == 2) {
                    // The scale loop runs 1 before 2, so titleHeight is set before this; at scale
                    // 2 the title is about twice as tall, within 2 pixels.
                    EXPECT_NEAR(ink.height, 2 * titleHeight, 2);
                }
                EXPECT_TRUE(c.PaddingIntact());
            }
            // Active and inactive windows of the same title and scale must differ in at least one
            // pixel.
            EXPECT_NE(Window(scale, title, true).pixels, Window(scale, title, false).pixels)
                << "an inactive window looks different";
        }
    }
}

}  // namespace
}  // namespace vantrel::wayland
