// The state of controls: positions, sizes, visibility, captions, timers.
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11Util.h"

namespace vantrel::x11 {

// Binds the platform to one window so that the shared posix control code can call back. Repaint
// notes the control's area as dirty through InvalidateControl, and Measure sizes a label. Each
// method below builds one on the stack for a single call, since it holds only references.
class X11Platform::WindowControls final : public posix::ControlHost {
  public:
    WindowControls(X11Platform& platform, WindowState& window)
        : platform_(platform), window_(window) {}
    void Repaint(const posix::ControlModel& control) override {
        platform_.InvalidateControl(window_, control);
    }
    void Measure(posix::ControlModel& label) override { platform_.MeasureLabel(label); }

  private:
    X11Platform& platform_;
    WindowState& window_;
};

// Left, top and visibility are read straight from the stored state. Width and height go through
// posix::MeasuredWidth and MeasuredHeight with a host, because those can call back into Measure.
float X11Platform::ControlLeft(ControlId control) {
    return Control(control).left;
}
float X11Platform::ControlTop(ControlId control) {
    return Control(control).top;
}
float X11Platform::ControlWidth(ControlId control) {
    // The host is bound to the window that holds the control, so any repaint it asks for lands on
    // that window's dirty list.
    WindowControls host(*this, Loaded(control.Window));
    return posix::MeasuredWidth(Control(control), host);
}
float X11Platform::ControlHeight(ControlId control) {
    WindowControls host(*this, Loaded(control.Window));
    return posix::MeasuredHeight(Control(control), host);
}

// Each setter hands posix a host, so that a change can ask for the old and new areas to be painted
// again.
void X11Platform::SetControlLeft(ControlId control, float pixels) {
    WindowControls host(*this, Loaded(control.Window));
    posix::SetLeft(Control(control), host, pixels);
}

void X11Platform::SetControlTop(ControlId control, float pixels) {
    WindowControls host(*this, Loaded(control.Window));
    posix::SetTop(Control(control), host, pixels);
}

void X11Platform::ResizeControl(ControlId control, float width, float height) {
    WindowControls host(*this, Loaded(control.Window));
    posix::Resize(Control(control), host, width, height);
}

void X11Platform::SetControlWidth(ControlId control, float pixels) {
    WindowControls host(*this, Loaded(control.Window));
    posix::SetWidth(Control(control), host, pixels);
}

void X11Platform::SetControlHeight(ControlId control, float pixels) {
    WindowControls host(*this, Loaded(control.Window));
    posix::SetHeight(Control(control), host, pixels);
}

void X11Platform::SetControlVisible(ControlId control, bool visible) {
    WindowControls host(*this, Loaded(control.Window));
    posix::SetVisible(Control(control), host, visible);
}

bool X11Platform::ControlVisible(ControlId control) {
    return Control(control).visible;
}

void X11Platform::SetCaption(ControlId label, const std::string& caption) {
    // ControlOfKind admits labels only.
    ControlState& found = ControlOfKind(label, ControlKind::Label);
    WindowState& state = Loaded(label.Window);
    WindowControls host(*this, state);
    // The window's own visibility goes along with the caption.
    posix::SetCaption(found, host, caption, state.visible);
}

std::string X11Platform::Caption(ControlId label) {
    return ControlOfKind(label, ControlKind::Label).caption;
}

void X11Platform::SetTimerEnabled(ControlId timer, bool enabled) {
    // A timer has nothing on screen, so it gets no host; the current time is passed so posix can
    // time the next tick from now.
    posix::SetTimerEnabled(ControlOfKind(timer, ControlKind::Timer), enabled, NowMs());
}

}  // namespace vantrel::x11
