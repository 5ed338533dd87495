#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/linux/Raster.h"

namespace vantrel::posix {

struct TextSize {
    int width = 0;
    int height = 0;  // the font's ascent plus descent
};

// A text's coverage, one byte a pixel (0..255), rows `width` bytes apart.
// Its top-left pixel lies (x, y) from the text's left and top; ink reaching
// past the measured box (an overhang, a slant) is part of it.
struct TextMask {
    int x = 0, y = 0;
    int width = 0, height = 0;
    std::vector<std::uint8_t> coverage;
};

struct FontLibrary;  // fontconfig and FreeType, loaded when the first text is needed
struct FontChoice;   // the faces fontconfig offers for one font at one resolution

// Text drawn by the program itself into pixel buffers, through fontconfig
// and FreeType. The libraries are loaded on first use, so nothing of them
// stands between the start and the frozen screen. A text's face is the named
// one when it is installed, else the first (in fontconfig's order for that
// name) that has every character of the text. Sizes are points at `dpi`.
class TextRaster {
  public:
    TextRaster();
    ~TextRaster();
    TextRaster(const TextRaster&) = delete;
    TextRaster& operator=(const TextRaster&) = delete;

    TextSize Measure(const Font& font, double dpi, const std::string& utf8);
    // The coverage a display composites itself; Draw blends the same.
    TextMask Mask(const Font& font, double dpi, const std::string& utf8);
    // Top of the text at `top`; coverage blended over what is there; clipped
    // to clip ∩ target.
    void Draw(RasterTarget& target, const Font& font, double dpi, const std::string& utf8, int left,
              int top, std::uint32_t rgb, const PixelRect& clip);

  private:
    FontLibrary& Library();
    FontChoice& ChoiceFor(const Font& font, double dpi);

    std::unique_ptr<FontLibrary> library_;
    std::map<std::string, std::unique_ptr<FontChoice>> choices_;
};

}  // namespace vantrel::posix
