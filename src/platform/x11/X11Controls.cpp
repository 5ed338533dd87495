// The state of controls: positions, sizes, visibility, captions, timers.
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11Util.h"

namespace vantrel::x11 {

float X11Platform::ControlLeft(ControlId control) {
    return Control(control).left;
}
float X11Platform::ControlTop(ControlId control) {
    return Control(control).top;
}
float X11Platform::ControlWidth(ControlId control) {
    ControlState& found = Control(control);
    EnsureMeasured(found);
    return found.width;
}
float X11Platform::ControlHeight(ControlId control) {
    ControlState& found = Control(control);
    EnsureMeasured(found);
    return found.height;
}

// This toolkit places controls on whole pixels: a position reads back as the
// pixel it landed on.
void X11Platform::SetControlLeft(ControlId control, float pixels) {
    ControlState& found = Control(control);
    InvalidateControl(Loaded(control.Window), found);
    found.left = static_cast<float>(Pixels(pixels));
    InvalidateControl(Loaded(control.Window), found);
}

void X11Platform::SetControlTop(ControlId control, float pixels) {
    ControlState& found = Control(control);
    InvalidateControl(Loaded(control.Window), found);
    found.top = static_cast<float>(Pixels(pixels));
    InvalidateControl(Loaded(control.Window), found);
}

void X11Platform::ResizeControl(ControlId control, float width, float height) {
    ControlState& found = Control(control);
    InvalidateControl(Loaded(control.Window), found);
    found.width = static_cast<float>(Pixels(width));
    found.height = static_cast<float>(Pixels(height));
    found.sizePending = false;
    InvalidateControl(Loaded(control.Window), found);
}

void X11Platform::SetControlWidth(ControlId control, float pixels) {
    ResizeControl(control, pixels, ControlHeight(control));
}

void X11Platform::SetControlHeight(ControlId control, float pixels) {
    ResizeControl(control, ControlWidth(control), pixels);
}

void X11Platform::SetControlVisible(ControlId control, bool visible) {
    ControlState& found = Control(control);
    if (found.visible == visible) return;
    found.visible = visible;
    InvalidateControl(Loaded(control.Window), found);
}

bool X11Platform::ControlVisible(ControlId control) {
    return Control(control).visible;
}

void X11Platform::SetCaption(ControlId label, const std::string& caption) {
    ControlState& found = ControlOfKind(label, ControlKind::Label);
    WindowState& state = Loaded(label.Window);
    InvalidateControl(state, found);
    found.caption = caption;
    if (found.design.AutoSize) found.sizePending = true;
    if (state.visible) EnsureMeasured(found);
    InvalidateControl(state, found);
}

std::string X11Platform::Caption(ControlId label) {
    return ControlOfKind(label, ControlKind::Label).caption;
}

void X11Platform::SetTimerEnabled(ControlId timer, bool enabled) {
    ControlState& found = ControlOfKind(timer, ControlKind::Timer);
    const bool runs = enabled && found.design.IntervalMs > 0;
    if (runs && !found.timerEnabled) found.nextTickMs = NowMs() + found.design.IntervalMs;
    found.timerEnabled = runs;
}

}  // namespace vantrel::x11
