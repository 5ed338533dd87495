// Text drawn into our own pixel buffers with the fonts installed on this
// machine (fonts-ipafont-gothic carries the Japanese characters).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/TextRaster.h"

namespace vantrel::posix {
namespace {

constexpr std::uint32_t kBackground = 0x203040;
constexpr std::uint32_t kInk = 0xE01008;
constexpr std::uint32_t kPadding = 0xA5A5A5A5;  // beyond the row's width: never written
constexpr int kPaddingColumns = 3;

bool AnyFontInstalled() {
    FILE* pipe = popen("fc-list 2>/dev/null", "r");
    if (pipe == nullptr) return false;
    const bool any = std::fgetc(pipe) != EOF;
    pclose(pipe);
    return any;
}

// The hint text's font: a face that is not installed here, so the face that
// has the characters stands in.
Font HintFont() {
    Font font;
    font.Name = "ＭＳ Ｐゴシック";
    font.Size = 20.25;
    return font;
}

Font Named(const std::string& name, double points) {
    Font font;
    font.Name = name;
    font.Size = points;
    return font;
}

// A buffer with rows longer than its width, as shared-memory buffers may be.
struct Canvas {
    int width, height;
    std::vector<std::uint32_t> pixels;

    Canvas(int w, int h)
        : width(w),
          height(h),
          pixels(static_cast<std::size_t>(w + kPaddingColumns) * h, kBackground) {
        for (int y = 0; y < h; ++y) {
            for (int x = w; x < w + kPaddingColumns; ++x) pixels[Index(x, y)] = kPadding;
        }
    }
    std::size_t Index(int x, int y) const {
        return static_cast<std::size_t>(y) * (width + kPaddingColumns) + x;
    }
    std::uint32_t At(int x, int y) const { return pixels[Index(x, y)] & 0xFFFFFF; }
    RasterTarget Target() { return {pixels.data(), width, height, width + kPaddingColumns}; }

    bool PaddingIntact() const {
        for (int y = 0; y < height; ++y) {
            for (int x = width; x < width + kPaddingColumns; ++x) {
                if (pixels[Index(x, y)] != kPadding) return false;
            }
        }
        return true;
    }
    // The smallest rectangle holding every pixel that is no longer background.
    PixelRect Inked() const {
        int left = width, top = height, right = -1, bottom = -1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (At(x, y) == kBackground) continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        if (right < 0) return {};
        return {left, top, right - left + 1, bottom - top + 1};
    }
    long Ink() const {  // the red channel's rise over the background, summed
        long sum = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) sum += (At(x, y) >> 16) - (kBackground >> 16);
        }
        return sum;
    }
    bool Has(std::uint32_t rgb) const {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (At(x, y) == rgb) return true;
            }
        }
        return false;
    }
};

bool Inside(const PixelRect& inner, const PixelRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

std::string Describe(const PixelRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

class TextRasterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!AnyFontInstalled()) GTEST_SKIP() << "no font is installed (fc-list lists none)";
    }

    // Fontconfig keeps its configuration until told to let go; letting go
    // here, after every face of ours is closed, leaves LeakSanitizer only
    // what the raster itself forgot to release.
    static void TearDownTestSuite() {
        void* fontconfig = dlopen("libfontconfig.so.1", RTLD_NOW | RTLD_NOLOAD);
        if (fontconfig == nullptr) return;
        if (auto release = reinterpret_cast<void (*)()>(dlsym(fontconfig, "FcFini"))) release();
        dlclose(fontconfig);
    }

    Canvas DrawAlone(const Font& font, const std::string& text, double dpi = 96) {
        const TextSize size = raster.Measure(font, dpi, text);
        Canvas canvas(size.width + 8, size.height + 8);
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
            const double pixels = 20.25 * dpi / 72;
            EXPECT_GE(size.height, pixels * 0.9);
            EXPECT_LE(size.height, pixels * 1.6);
            EXPECT_GT(size.width, 3.5 * pixels);  // four full-width characters or more
            EXPECT_LT(size.width, 9 * pixels);
            EXPECT_GT(size.width, previous.width);
            EXPECT_GT(size.height, previous.height);
            previous = size;
        }
        const TextSize single = raster.Measure(HintFont(), 96, text);
        const TextSize twice = raster.Measure(HintFont(), 192, text);
        EXPECT_NEAR(twice.width, 2.0 * single.width, 0.1 * single.width) << text;
    }
}

TEST_F(TextRasterTest, InkIsTheColourBlendedOverTheBackgroundWithinTheMeasuredBox) {
    const std::string text = "Vantrel中";
    const TextSize size = raster.Measure(HintFont(), 96, text);
    Canvas canvas(size.width + 40, size.height + 40);
    RasterTarget target = canvas.Target();
    raster.Draw(target, HintFont(), 96, text, 20, 20, kInk, Bounds(target));

    const PixelRect box{20, 20, size.width, size.height};
    const PixelRect inked = canvas.Inked();
    EXPECT_TRUE(Inside(inked, box)) << Describe(inked) << " outside " << Describe(box);
    EXPECT_GT(inked.width, size.width * 3 / 4) << "the text should fill most of its width";
    EXPECT_TRUE(canvas.Has(kInk)) << "full coverage gives exactly the colour";
    EXPECT_TRUE(canvas.PaddingIntact());
    // Partly covered pixels lie between background and ink in every channel.
    for (int y = 0; y < canvas.height; ++y) {
        for (int x = 0; x < canvas.width; ++x) {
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
        Canvas canvas(w, h);
        RasterTarget target = canvas.Target();
        raster.Draw(target, HintFont(), 96, text, c.left, c.top, kInk, c.clip);
        const PixelRect allowed = Intersect(c.clip, Bounds(target));
        const PixelRect inked = canvas.Inked();
        EXPECT_FALSE(IsEmpty(inked)) << "part of the text is visible";
        EXPECT_TRUE(Inside(inked, allowed)) << Describe(inked) << " outside " << Describe(allowed);
        EXPECT_TRUE(canvas.PaddingIntact());
    }
    Canvas untouched(w, h);
    RasterTarget target = untouched.Target();
    raster.Draw(target, HintFont(), 96, text, 10, 10, kInk, {0, 0, 0, h});
    raster.Draw(target, HintFont(), 96, text, 10, 10, kInk, {w, 0, 10, h});
    EXPECT_TRUE(IsEmpty(untouched.Inked())) << "an empty clip draws nothing";
}

// A face without the characters would draw the same empty box for each; a
// face cached from a Latin text must not be reused for a Japanese one.
TEST_F(TextRasterTest, EachJapaneseCharacterHasItsOwnGlyphAfterALatinText) {
    DrawAlone(HintFont(), "Vantrel");
    std::set<std::vector<std::uint32_t>> pictures;
    for (const std::string character : {"残", "り", "時", "間", "中"}) {
        Canvas canvas = DrawAlone(HintFont(), character);
        EXPECT_GT(canvas.Ink(), 0) << character;
        EXPECT_TRUE(pictures.insert(canvas.pixels).second) << character << " looks like another";
    }
}

TEST_F(TextRasterTest, AnInstalledFaceIsTakenByName) {
    // IPAGothic gives every Latin letter the same advance, IPAPGothic does not.
    const Font fixed = Named("IPAGothic", 12), proportional = Named("IPAPGothic", 12);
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
    EXPECT_GT(DrawAlone(bold, text).Ink(), regular.Ink() * 11 / 10);
    const Canvas slanted = DrawAlone(italic, text);
    EXPECT_NE(slanted.pixels, regular.pixels);
    EXPECT_NEAR(slanted.Ink(), regular.Ink(), regular.Ink() / 5) << "slanted, not thicker";
}

}  // namespace
}  // namespace vantrel::posix
