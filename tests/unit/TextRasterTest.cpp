// Text drawn into our own pixel buffers with the fonts installed on this
// machine (fonts-ipafont-gothic carries the Japanese characters).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Canvas.h"
#include "Fonts.h"
#include "platform/linux/TextRaster.h"

namespace vantrel::posix {
namespace {

using test::Canvas;
using test::Describe;
using test::Inside;

// Colours are 0xRRGGBB, as the shifts below read them. Ink measures the red channel because the
// ink's red is above the background's, so every drawn pixel adds a positive amount.
constexpr std::uint32_t kBackground = 0x203040;
constexpr std::uint32_t kInk = 0xE01008;

// The hint text's font: a face that is not installed here, so the face that
// has the characters stands in.
Font HintFont() {
    Font font;
    font.Name = "ＭＳ Ｐゴシック";
    // 20.25 points is 27 pixels at 96 dpi (20.25 * 96 / 72).
    font.Size = 20.25;
    return font;
}

Font Named(const std::string& name, double points) {
    Font font;
    font.Name = name;
    font.Size = points;
    return font;
}

// The red channel's rise over the background, summed over the canvas.
long Ink(const Canvas& canvas) {
    // A background pixel adds 0; a fully covered pixel adds the ink's red minus the background's
    // red.
    long sum = 0;
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            sum += (canvas.At(x, y) >> 16) - (kBackground >> 16);
        }
    }
    return sum;
}

class TextRasterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Skipped rather than failed, since the measures and pictures below need some face to draw
        // with.
        if (!test::AnyFontInstalled()) GTEST_SKIP() << "no font is installed (fc-list lists none)";
    }

    // Runs once after every test in the suite has finished with the shared font state.
    static void TearDownTestSuite() { test::ReleaseFontconfig(); }

    // The canvas is 8 pixels larger each way and the text starts at 4,4, leaving a 4-pixel margin
    // on every side; the clip is the whole target.
    Canvas DrawAlone(const Font& font, const std::string& text, double dpi = 96) {
        const TextSize size = raster.Measure(font, dpi, text);
        Canvas canvas(size.width + 8, size.height + 8, kBackground);
        RasterTarget target = canvas.Target();
        raster.Draw(target, font, dpi, text, 4, 4, kInk, Bounds(target));
        return canvas;
    }

    TextRaster raster;
};

TEST_F(TextRasterTest, JapaneseTextsMeasureAboutOneLineOfTheirPointsAndGrowWithDpi) {
    for (const std::string text : {"Vantrel中", "残り時間"}) {
        TextSize previous;
        for (const double dpi : {96.0, 144.0, 192.0}) {
            SCOPED_TRACE(text + " at " + std::to_string(dpi) + " dpi");
            const TextSize size = raster.Measure(HintFont(), dpi, text);
            // At 96, 144 and 192 dpi this is 27, 40.5 and 54 pixels; at 96 dpi the height must lie
            // between 24.3 and 43.2 and the width above 94.5.
            const double pixels = 20.25 * dpi / 72;
            EXPECT_GE(size.height, pixels * 0.9);
            EXPECT_LE(size.height, pixels * 1.6);
            EXPECT_GT(size.width, 3.5 * pixels);  // four full-width characters or more
            EXPECT_LT(size.width, 9 * pixels);
            // Width and height must both grow strictly from each dpi to the next.
            EXPECT_GT(size.width, previous.width);
            EXPECT_GT(size.height, previous.height);
            previous = size;
        }
        const TextSize single = raster.Measure(HintFont(), 96, text);
        const TextSize twice = raster.Measure(HintFont(), 192, text);
        // Doubling the dpi roughly doubles the width, within 10% of the 96 dpi width.
        EXPECT_NEAR(twice.width, 2.0 * single.width, 0.1 * single.width) << text;
    }
}

TEST_F(TextRasterTest, InkIsTheColourBlendedOverTheBackgroundWithinTheMeasuredBox) {
    const std::string text = "Vantrel中";
    const TextSize size = raster.Measure(HintFont(), 96, text);
    Canvas canvas(size.width + 40, size.height + 40, kBackground);
    RasterTarget target = canvas.Target();
    raster.Draw(target, HintFont(), 96, text, 20, 20, kInk, Bounds(target));

    // Text drawn at 20,20 must ink only inside its measured box placed at that point.
    const PixelRect box{20, 20, size.width, size.height};
    const PixelRect inked = canvas.Inked();
    EXPECT_TRUE(Inside(inked, box)) << Describe(inked) << " outside " << Describe(box);
    EXPECT_GT(inked.width, size.width * 3 / 4) << "the text should fill most of its width";
    EXPECT_TRUE(canvas.Has(kInk)) << "full coverage gives exactly the colour";
    EXPECT_TRUE(canvas.PaddingIntact());
    // Partly covered pixels lie between background and ink in every channel.
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
            // Shifts 0, 8 and 16 pick blue, green and red. The ink is darker than the background
            // in green and blue but lighter in red, so each bound takes the min or max of the two.
            for (int shift : {0, 8, 16}) {
                const unsigned got = (canvas.At(x, y) >> shift) & 0xFF;
                const unsigned a = (kBackground >> shift) & 0xFF, b = (kInk >> shift) & 0xFF;
                ASSERT_GE(got, std::min(a, b)) << x << "," << y;
                ASSERT_LE(got, std::max(a, b)) << x << "," << y;
            }
        }
    }
}

TEST_F(TextRasterTest, NothingIsDrawnOutsideTheClipOrTheTarget) {
    const std::string text = "残り時間";
    const TextSize size = raster.Measure(HintFont(), 96, text);
    const int w = size.width + 20, h = size.height + 20;
    struct Case {
        const char* what;
        int left, top;
        PixelRect clip;
    };
    const Case cases[] = {
        {"left half of the text", 10, 10, {0, 0, 10 + size.width / 2, h}},
        {"a band across the middle", 10, 10, {0, 10 + size.height / 3, w, size.height / 3}},
        {"clip larger than the target", 10, 10, {-50, -50, w + 100, h + 100}},
        {"text hanging off the top left",
         -size.width / 2,
         -size.height / 2,
         {-50, -50, w + 50, h + 50}},
        {"text hanging off the bottom right",
         w - size.width / 2,
         h - size.height / 2,
         {0, 0, w + 100, h + 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Canvas canvas(w, h, kBackground);
        RasterTarget target = canvas.Target();
        raster.Draw(target, HintFont(), 96, text, c.left, c.top, kInk, c.clip);
        // Ink may appear only where the clip and the target overlap; each case still requires some
        // ink, so it is not met by drawing nothing.
        const PixelRect allowed = Intersect(c.clip, Bounds(target));
        const PixelRect inked = canvas.Inked();
        EXPECT_FALSE(IsEmpty(inked)) << "part of the text is visible";
        EXPECT_TRUE(Inside(inked, allowed)) << Describe(inked) << " outside " << Describe(allowed);
        EXPECT_TRUE(canvas.PaddingIntact());
    }
    Canvas untouched(w, h, kBackground);
    RasterTarget target = untouched.Target();
    // A zero-width clip at the left edge and a clip starting at x = w, wholly right of the target,
    // both overlap the target in nothing.
    raster.Draw(target, HintFont(), 96, text, 10, 10, kInk, {0, 0, 0, h});
    raster.Draw(target, HintFont(), 96, text, 10, 10, kInk, {w, 0, 10, h});
    EXPECT_TRUE(IsEmpty(untouched.Inked())) << "an empty clip draws nothing";
}

// A face without the characters would draw the same empty box for each; a
// face cached from a Latin text must not be reused for a Japanese one.
TEST_F(TextRasterTest, EachJapaneseCharacterHasItsOwnGlyphAfterALatinText) {
    // A Latin text is drawn first so that whatever face was chosen for it is in place when the
    // Japanese characters follow.
    DrawAlone(HintFont(), "Vantrel");
    std::set<std::vector<std::uint32_t>> pictures;
    for (const std::string character : {"残", "り", "時", "間", "中"}) {
        Canvas canvas = DrawAlone(HintFont(), character);
        EXPECT_GT(Ink(canvas), 0) << character;
        // Each character's pixel buffer must be new to the set; two identical pictures mean two
        // characters drew the same glyph.
        EXPECT_TRUE(pictures.insert(canvas.pixels).second) << character << " looks like another";
    }
}

TEST_F(TextRasterTest, AnInstalledFaceIsTakenByName) {
    // IPAGothic gives every Latin letter the same advance, IPAPGothic does not.
    const Font fixed = Named("IPAGothic", 12), proportional = Named("IPAPGothic", 12);
    // With a fixed advance, four narrow and four wide letters measure the same; the proportional
    // face makes the narrow run shorter.
    EXPECT_EQ(raster.Measure(fixed, 96, "iiii").width, raster.Measure(fixed, 96, "MMMM").width);
    EXPECT_LT(raster.Measure(proportional, 96, "iiii").width,
              raster.Measure(proportional, 96, "MMMM").width);
}

TEST_F(TextRasterTest, BoldAddsInkAndItalicSlants) {
    const std::string text = "残り時間";
    Font bold = HintFont(), italic = HintFont();
    bold.Weight = 700;
    italic.Italic = true;
    const Canvas regular = DrawAlone(HintFont(), text);
    // Bold must add more than 10% ink. Italic must change the pixels while keeping the ink within
    // 20% of regular.
    EXPECT_GT(Ink(DrawAlone(bold, text)), Ink(regular) * 11 / 10);
    const Canvas slanted = DrawAlone(italic, text);
    EXPECT_NE(slanted.pixels, regular.pixels);
    EXPECT_NEAR(Ink(slanted), Ink(regular), Ink(regular) / 5) << "slanted, not thicker";
}

// The coverage a display composites itself (X11) must put the ink exactly
// where drawing into our own buffer does: same glyphs, same baseline.
TEST_F(TextRasterTest, TheMaskPlacesItsInkWhereDrawingPutsIt) {
    Font bold = HintFont(), italic = HintFont();
    bold.Weight = 700;
    italic.Italic = true;
    struct Case {
        const char* what;
        Font font;
        std::string text;
        double dpi;
    };
    const Case cases[] = {
        {"Latin and CJK", HintFont(), "Vantrel中", 96},
        {"kana and kanji at 144 dpi", HintFont(), "残り時間", 144},
        {"bold", bold, "2秒", 96},
        {"italic", italic, "Vantrel中", 96},
        {"the default face", Font{}, "OK", 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TextMask mask = raster.Mask(c.font, c.dpi, c.text);
        // Coverage is row-major, one byte per pixel, with width * height entries.
        ASSERT_EQ(mask.coverage.size(), static_cast<std::size_t>(mask.width) * mask.height);
        // Starting the bounds inverted means any covered pixel narrows them; right stays -1 only
        // when no pixel is covered.
        int left = mask.width, top = mask.height, right = -1, bottom = -1;
        bool solid = false;
        for (int y = 0; y < mask.height; ++y) {
            for (int x = 0; x < mask.width; ++x) {
                const std::uint8_t covered =
                    mask.coverage[static_cast<std::size_t>(y) * mask.width + x];
                if (covered == 0) continue;
                solid = solid || covered == 255;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
        }
        ASSERT_GE(right, 0) << "the mask holds ink";
        EXPECT_TRUE(solid) << "some pixels are fully covered";
        const int at = 30;
        const TextSize size = raster.Measure(c.font, c.dpi, c.text);
        Canvas canvas(size.width + 2 * at, size.height + 2 * at, kBackground);
        RasterTarget target = canvas.Target();
        raster.Draw(target, c.font, c.dpi, c.text, at, at, kInk, Bounds(target));
        // The mask's ink box, shifted by the mask's own offset and by the drawing origin at 30,30,
        // must match the box Draw inked; for example, mask.x of -1 with left 2 puts the first
        // column at 31.
        const PixelRect fromMask{at + mask.x + left, at + mask.y + top, right - left + 1,
                                 bottom - top + 1};
        EXPECT_EQ(Describe(canvas.Inked()), Describe(fromMask));
    }
}

TEST_F(TextRasterTest, TextWithoutInkHasAnEmptyMask) {
    for (const std::string text : {"", " ", "   "}) {
        const TextMask mask = raster.Mask(HintFont(), 96, text);
        // Text with no visible glyph gives a zero-area mask with no coverage bytes.
        EXPECT_TRUE(mask.width == 0 || mask.height == 0) << "\"" << text << "\"";
        EXPECT_TRUE(mask.coverage.empty()) << "\"" << text << "\"";
    }
}

}  // namespace
}  // namespace vantrel::posix
