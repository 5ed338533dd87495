// The tool's own message window: the text, a title and an OK button.
#include <algorithm>
#include <cmath>

#include "platform/linux/Clock.h"
#include "platform/wayland/WaylandPlatform.h"

namespace vantrel::wayland {
namespace {

constexpr std::uint32_t kTextColour = 0x000000;
constexpr std::uint32_t kFaceColour = 0xF0F0F0;
constexpr std::uint32_t kButtonColour = 0xE1E1E1;
constexpr std::uint32_t kEdgeColour = 0x707070;
constexpr const char* kButtonCaption = "OK";
// xkb's names of the keys that close it.
constexpr std::uint32_t kReturn = 0xff0d, kEnter = 0xff8d, kEscape = 0xff1b, kSpace = ' ';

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

bool Inside(const PixelRect& area, double x, double y) {
    return x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
}

// Where everything of the dialog goes, in logical pixels.
struct DialogLayout {
    int width = 0, height = 0;
    int padding = 16;
    int lineHeight = 0;
    PixelRect button;
};

// Clears `modal` however the dialog ends.
class ModalScope {
  public:
    ModalScope(wl_surface*& modal, wl_surface* surface) : modal_(modal) { modal_ = surface; }
    ~ModalScope() { modal_ = nullptr; }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

  private:
    wl_surface*& modal_;
};

}  // namespace

void WaylandPlatform::ShowMessageDialog(const std::string& text, const std::string& title) {
    connection_->CheckAlive();
    const Font font;  // the default face
    const int scale = connection_->LargestScale();
    const double logicalDpi = 96.0;
    const std::vector<std::string> lines = Lines(text);
    DialogLayout layout;
    int textWidth = 0;
    for (const std::string& line : lines) {
        const posix::TextSize size = text_.Measure(font, logicalDpi, line.empty() ? " " : line);
        textWidth = std::max(textWidth, size.width);
        layout.lineHeight = std::max(layout.lineHeight, size.height);
    }
    const int buttonWidth = 88;
    const int buttonHeight = std::max(26, layout.lineHeight + 8);
    layout.width =
        std::max({textWidth + 2 * layout.padding, buttonWidth + 2 * layout.padding, 240});
    const int textHeight = layout.lineHeight * static_cast<int>(lines.size());
    layout.height = layout.padding * 3 + textHeight + buttonHeight;
    layout.button = {(layout.width - buttonWidth) / 2, layout.padding * 2 + textHeight, buttonWidth,
                     buttonHeight};

    const std::unique_ptr<Toplevel> made = MakeToplevel(title, layout.width, layout.height);
    Toplevel& dialog = *made;
    dialog.WaitUntilConfigured();
    const ModalScope modal(modal_, dialog.Surface());
    const auto paint = [&](posix::RasterTarget& target) {
        const double dpi = logicalDpi * scale;
        const auto at = [scale](int logical) { return logical * scale; };
        posix::Fill(target, posix::Bounds(target), kFaceColour);
        const PixelRect clip = posix::Bounds(target);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            text_.Draw(target, font, dpi, lines[i], at(layout.padding),
                       at(layout.padding + layout.lineHeight * static_cast<int>(i)), kTextColour,
                       clip);
        }
        const PixelRect button{at(layout.button.x), at(layout.button.y), at(layout.button.width),
                               at(layout.button.height)};
        posix::Fill(target, button, kEdgeColour);
        posix::Fill(target,
                    {button.x + scale, button.y + scale, button.width - 2 * scale,
                     button.height - 2 * scale},
                    kButtonColour);
        const posix::TextSize caption = text_.Measure(font, dpi, kButtonCaption);
        text_.Draw(target, font, dpi, kButtonCaption, button.x + (button.width - caption.width) / 2,
                   button.y + (button.height - caption.height) / 2, kTextColour, clip);
    };
    dialog.Present(paint);

    bool pressed = false;
    bool done = false;
    while (!done && !dialog.CloseAsked()) {
        PresentAll();
        connection_->Wait(windows_.MillisecondsToNextTimer(posix::NowMs()),
                          [this](int fd, int otherFd, int timeoutMs) {
                              WaitForDisplay(fd, timeoutMs, false, otherFd);
                          });
        windows_.RunDueTimers(posix::NowMs());
        auto& queue = input_->Queue();
        while (!queue.empty() && !done) {
            InputEvent event = queue.front();
            queue.pop_front();
            if (event.surface != dialog.Surface()) continue;  // the others wait
            if (event.kind == InputEvent::Kind::Press &&
                dialog.TakePress(event.x, event.y, connection_->seat, event.serial)) {
                continue;
            }
            const PixelRect content = dialog.Content();
            event.x -= content.x;
            event.y -= content.y;
            switch (event.kind) {
                case InputEvent::Kind::Key:
                    done = event.keysym == kReturn || event.keysym == kEnter ||
                           event.keysym == kEscape || event.keysym == kSpace;
                    break;
                case InputEvent::Kind::Press:
                    pressed = event.button == 1 && Inside(layout.button, event.x, event.y);
                    break;
                case InputEvent::Kind::Release:
                    done = pressed && event.button == 1 && Inside(layout.button, event.x, event.y);
                    pressed = false;
                    break;
                case InputEvent::Kind::Motion:
                    break;
            }
        }
    }
    input_->Forget(dialog.Surface());
}

}  // namespace vantrel::wayland
