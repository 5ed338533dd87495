/*
 * Lays out the program's own message window: the text is split at each newline, every line is
 * measured with the caller's `measure`, and the window is sized around the widest line and the OK
 * button, which sits centred below the text. `OnButton` and `ClosesMessage` then tell which clicks
 * and keys close it.
 */
#include "platform/linux/MessageLayout.h"

#include <algorithm>

namespace vantrel::posix {
namespace {

// Each newline starts a new line, so "a\n" gives "a" and "", and empty text gives one empty line.
// At the last line `end` is npos, and substr takes the rest.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return lines;
        start = end + 1;
    }
}

}  // namespace

// Half-open: a point on the right or bottom edge is outside the button.
bool MessageLayout::OnButton(double x, double y) const {
    return x >= button.x && x < button.x + button.width && y >= button.y &&
           y < button.y + button.height;
}

MessageLayout LayOutMessage(const std::string& text,
                            const std::function<TextSize(const std::string&)>& measure,
                            const std::function<int(int)>& scaled) {
    MessageLayout layout;
    layout.lines = Lines(text);
    layout.padding = scaled(16);
    int textWidth = 0;
    for (const std::string& line : layout.lines) {
        // An empty line still takes a line's height.
        const TextSize size = measure(line.empty() ? " " : line);
        textWidth = std::max(textWidth, size.width);
        layout.lineHeight = std::max(layout.lineHeight, size.height);
    }
    const int buttonWidth = scaled(88);
    const int buttonHeight = std::max(scaled(26), layout.lineHeight + scaled(8));
    layout.width =
        std::max({textWidth + 2 * layout.padding, buttonWidth + 2 * layout.padding, scaled(240)});
    const int textHeight = layout.lineHeight * static_cast<int>(layout.lines.size());
    // Three paddings: above the text, between text and button, and below the button. For two lines
    // of 15 with padding 16, that gives 48 + 30 + 26 = 104, and the button's top is 32 + 30 = 62.
    layout.height = layout.padding * 3 + textHeight + buttonHeight;
    layout.button = {(layout.width - buttonWidth) / 2, layout.padding * 2 + textHeight, buttonWidth,
                     buttonHeight};
    return layout;
}

bool ClosesMessage(std::uint32_t keysym) {
    constexpr std::uint32_t kReturn = 0xff0d, kEnter = 0xff8d, kEscape = 0xff1b, kSpace = ' ';
    return keysym == kReturn || keysym == kEnter || keysym == kEscape || keysym == kSpace;
}

}  // namespace vantrel::posix
