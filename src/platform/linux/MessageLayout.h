// Where the parts of the program's own message window go: its text, line by
// line, and the OK button below. The same on every Linux display.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/Raster.h"
#include "platform/linux/TextRaster.h"

namespace vantrel::posix {

inline constexpr const char* kMessageButtonCaption = "OK";
inline constexpr std::uint32_t kMessageFace = 0xF0F0F0;
inline constexpr std::uint32_t kMessageButtonFace = 0xE1E1E1;
inline constexpr std::uint32_t kMessageButtonEdge = 0x707070;
inline constexpr std::uint32_t kMessageText = 0x000000;

struct MessageLayout {
    std::vector<std::string> lines;
    int width = 0, height = 0;
    int padding = 0;
    int lineHeight = 0;
    PixelRect button;

    // Where line `index` begins: its left and its top.
    int LineLeft() const { return padding; }
    int LineTop(std::size_t index) const { return padding + lineHeight * static_cast<int>(index); }
    bool OnButton(double x, double y) const;
};

// `measure` gives a line's size in the window's pixels; `scaled` turns a
// length laid out at 96 dots per inch into them.
MessageLayout LayOutMessage(const std::string& text,
                            const std::function<TextSize(const std::string&)>& measure,
                            const std::function<int(int)>& scaled);

// Return, Enter, Escape and Space close the message (keysyms, as X and xkb name them).
bool ClosesMessage(std::uint32_t keysym);

}  // namespace vantrel::posix
