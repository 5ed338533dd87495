// A plain bar with the window's title and a thin frame, for desktops that
// leave decorations to the program and have no decoration library.
#include "platform/wayland/TitleBar.h"

namespace vantrel::wayland {

namespace {

constexpr std::uint32_t kFrameColour = 0x7A7A7A;
constexpr std::uint32_t kActiveBar = 0xD6D6D6;
constexpr std::uint32_t kInactiveBar = 0xE6E6E6;
constexpr std::uint32_t kActiveTitle = 0x1C1C1C;
constexpr std::uint32_t kInactiveTitle = 0x8C8C8C;
constexpr int kTitlePadding = 5;    // logical pixels before and after the title
constexpr double kTitlePoints = 9;  // the desktop's usual small caption
constexpr double kDpiPerScale = 96;

Font TitleFont() {
    Font font;  // no name: the default face, else the first with the characters
    font.Size = kTitlePoints;
    return font;
}

}  // namespace

TitleBar::TitleBar(posix::TextRaster& text) : text_(text) {}

posix::PixelRect TitleBar::ContentArea(int contentWidth, int contentHeight) {
    return {kFrameWidth, kFrameWidth + kBarHeight, contentWidth, contentHeight};
}

int TitleBar::OuterWidth(int contentWidth) {
    return contentWidth + 2 * kFrameWidth;
}

int TitleBar::OuterHeight(int contentHeight) {
    return contentHeight + kBarHeight + 2 * kFrameWidth;
}

TitleBar::Part TitleBar::HitTest(double x, double y, int outerWidth, int outerHeight) {
    if (x < 0 || y < 0 || x >= outerWidth || y >= outerHeight) return Part::Outside;
    if (x < kFrameWidth || y < kFrameWidth || x >= outerWidth - kFrameWidth ||
        y >= outerHeight - kFrameWidth) {
        return Part::Frame;
    }
    if (y < kFrameWidth + kBarHeight) return Part::Bar;
    return Part::Content;
}

void TitleBar::Draw(posix::RasterTarget& window, int scale, const std::string& title,
                    bool active) const {
    const int frame = kFrameWidth * scale;
    const int width = window.width, height = window.height;
    posix::Fill(window, {0, 0, width, frame}, kFrameColour);
    posix::Fill(window, {0, height - frame, width, frame}, kFrameColour);
    posix::Fill(window, {0, 0, frame, height}, kFrameColour);
    posix::Fill(window, {width - frame, 0, frame, height}, kFrameColour);

    const posix::PixelRect bar{frame, frame, width - 2 * frame, kBarHeight * scale};
    posix::Fill(window, bar, active ? kActiveBar : kInactiveBar);
    if (title.empty()) return;

    const double dpi = kDpiPerScale * scale;
    const int padding = kTitlePadding * scale;
    const posix::TextSize size = text_.Measure(TitleFont(), dpi, title);
    const posix::PixelRect room{bar.x + padding, bar.y, bar.width - 2 * padding, bar.height};
    text_.Draw(window, TitleFont(), dpi, title, room.x, bar.y + (bar.height - size.height) / 2,
               active ? kActiveTitle : kInactiveTitle, room);
}

}  // namespace vantrel::wayland
