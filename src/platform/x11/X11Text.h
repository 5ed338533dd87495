#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/Platform.h"

// Xlib's and Xft's types, declared as they do, without their macros.
typedef struct _XDisplay Display;
typedef struct _XftFont XftFont;

namespace vantrel::x11 {

// A rectangle in a window's pixels.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
};

struct FontLibrary;  // the font functions, loaded when the first text is needed

struct TextSize {
    int width = 0;
    int height = 0;  // the font's ascent plus descent
};

// Text through fontconfig and Xft. The libraries are loaded on first use, so
// that nothing of them stands between the start and the frozen screen. A font
// is the named face when it is installed, else the first installed face (in
// fontconfig's order for that name) that has every character of the text.
class Text {
  public:
    Text(Display* display, double dpi);
    ~Text();
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;

    TextSize Measure(const Font& font, const std::string& text);
    // Draws with the top of the text at `top`, clipped to the rectangle.
    void Draw(std::uint32_t target, const Font& font, const std::string& text, int left, int top,
              std::uint32_t rgb, const PixelRect& clip);

  private:
    XftFont* FontFor(const Font& font, const std::string& text);
    XftFont* OpenCovering(const Font& font, const std::string& text);
    FontLibrary& Library();

    Display* display_;
    double dpi_;
    std::unique_ptr<FontLibrary> library_;
    std::map<std::string, XftFont*> fonts_;
};

}  // namespace vantrel::x11
