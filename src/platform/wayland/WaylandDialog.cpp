// The tool's own message window: the text, a title and an OK button.
#include <algorithm>
#include <cmath>

#include "common/ScopeExit.h"
#include "platform/linux/Clock.h"
#include "platform/linux/MessageLayout.h"
#include "platform/wayland/WaylandPlatform.h"

namespace vantrel::wayland {

// Opens the message as a toplevel sized to its logical layout and handles the window's own input
// until the message is closed by a key, by a button click or by the compositor; only then does it
// return.
void WaylandPlatform::ShowMessageDialog(const std::string& text, const std::string& title) {
    Live().CheckAlive();
    const Font font;  // the default face
    // Buffer pixels per logical pixel; the layout stays logical and painting multiplies by it, so
    // at scale 2 a button at logical x 10 starts at buffer x 20.
    const int scale = connection_->BufferScaleForWindows();
    const double logicalDpi = 96.0;
    posix::TextRaster& raster = Letters().text;
    // Laid out in logical pixels; painted in the window's own.
    const posix::MessageLayout layout = posix::LayOutMessage(
        text, [&](const std::string& line) { return raster.Measure(font, logicalDpi, line); },
        [](int pixels) { return pixels; });

    const std::unique_ptr<Toplevel> made = MakeToplevel(title, layout.width, layout.height);
    Toplevel& dialog = *made;
    // The first paint waits, for a bounded time, for the compositor's first configure.
    dialog.WaitUntilConfigured();
    const auto paint = [&](posix::RasterTarget& target) {
        const double dpi = logicalDpi * scale;
        const auto at = [scale](int logical) { return logical * scale; };
        posix::Fill(target, posix::Bounds(target), posix::kMessageFace);
        const PixelRect clip = posix::Bounds(target);
        for (std::size_t i = 0; i < layout.lines.size(); ++i) {
            raster.Draw(target, font, dpi, layout.lines[i], at(layout.LineLeft()),
                        at(layout.LineTop(i)), posix::kMessageText, clip);
        }
        const PixelRect button{at(layout.button.x), at(layout.button.y), at(layout.button.width),
                               at(layout.button.height)};
        posix::Fill(target, button, posix::kMessageButtonEdge);
        // The face is inset by `scale` pixels on every side, leaving a one-logical-pixel edge in
        // the edge colour.
        posix::Fill(target,
                    {button.x + scale, button.y + scale, button.width - 2 * scale,
                     button.height - 2 * scale},
                    posix::kMessageButtonFace);
        const posix::TextSize caption = raster.Measure(font, dpi, posix::kMessageButtonCaption);
        // The caption is centred: an 80-pixel button with a 20-pixel caption puts it 30 pixels in.
        raster.Draw(target, font, dpi, posix::kMessageButtonCaption,
                    button.x + (button.width - caption.width) / 2,
                    button.y + (button.height - caption.height) / 2, posix::kMessageText, clip);
    };
    dialog.Present(paint);

    bool pressed = false;
    bool done = false;
    const auto take = [&](InputEvent event) {
        if (done) return;
        // A press on the program's own title bar starts a move and is not passed on as a click.
        if (event.kind == InputEvent::Kind::Press &&
            dialog.TakePress(event.x, event.y, connection_->seat, event.serial)) {
            return;
        }
        // Pointer points are surface-local; with the program's own bar the content starts at (1,
        // 19), so a press at (11, 29) is layout point (10, 10).
        const PixelRect content = dialog.Content();
        event.x -= content.x;
        event.y -= content.y;
        switch (event.kind) {
            case InputEvent::Kind::Key:
                done = posix::ClosesMessage(event.keysym);
                break;
            case InputEvent::Kind::Press:
                pressed = event.button == 1 && layout.OnButton(event.x, event.y);
                break;
            case InputEvent::Kind::Release:
                // A click needs button 1 to go down and come back up on the button; a release
                // anywhere else cancels it.
                done = pressed && event.button == 1 && layout.OnButton(event.x, event.y);
                pressed = false;
                break;
            case InputEvent::Kind::Motion:
                break;
        }
    };
    // The message is the only window taking input until it ends, however it ends.
    modal_ = {dialog.Surface(), take};
    // Clears `modal_` however the loop ends, including when dispatching throws.
    const ScopeExit modalEnds([this] { modal_ = {}; });
    while (!done && !dialog.CloseAsked()) {
        if (dialog.NeedsRepaint()) dialog.Present(paint);  // its bar shows whether it is active
        WaitAndDispatch();
    }
    // Input forgets the surface before `made` destroys the window at return.
    input_->Forget(dialog.Surface());
}

}  // namespace vantrel::wayland
