// The controls' bookkeeping, the same on every Linux display: the backend
// only repaints and measures.
#include "platform/linux/Clock.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/WindowTable.h"

namespace vantrel::posix {

// Routes the shared model's repaint and measure requests to the backend's hooks for one window.
// Each call builds one on the stack holding a reference to the platform, so it lasts only for that
// call.
class LinuxPlatform::Host final : public ControlHost {
  public:
    Host(LinuxPlatform& platform, WindowId window) : platform_(platform), window_(window) {}
    void Repaint(const ControlModel& control) override {
        platform_.RepaintControl(window_, control);
    }
    void Measure(ControlModel& label) override { platform_.SizeLabel(window_, label); }

  private:
    LinuxPlatform& platform_;
    WindowId window_;
};

// Asking a control of another kind, such as the caption of a timer, fails as an invalid call. An
// unknown control already fails in `ControlAt`.
ControlModel& LinuxPlatform::ControlOfKind(ControlId control, ControlKind kind) {
    ControlModel& found = ControlAt(control);
    if (found.design.Kind != kind) ThrowInvalidCall();
    return found;
}

// Position is read straight from the model, with no host, since no drawing or measuring is
// involved.
float LinuxPlatform::ControlLeft(ControlId control) {
    return ControlAt(control).left;
}
float LinuxPlatform::ControlTop(ControlId control) {
    return ControlAt(control).top;
}
// Size goes through a host so that `MeasuredWidth` can ask the backend to measure, through
// `SizeLabel`, before answering.
float LinuxPlatform::ControlWidth(ControlId control) {
    Host host(*this, control.Window);
    return MeasuredWidth(ControlAt(control), host);
}
float LinuxPlatform::ControlHeight(ControlId control) {
    Host host(*this, control.Window);
    return MeasuredHeight(ControlAt(control), host);
}

// Every setter hands the shared helper a host so it can repaint or re-measure through the backend.
void LinuxPlatform::SetControlLeft(ControlId control, float pixels) {
    Host host(*this, control.Window);
    SetLeft(ControlAt(control), host, pixels);
}
void LinuxPlatform::SetControlTop(ControlId control, float pixels) {
    Host host(*this, control.Window);
    SetTop(ControlAt(control), host, pixels);
}
void LinuxPlatform::ResizeControl(ControlId control, float width, float height) {
    Host host(*this, control.Window);
    Resize(ControlAt(control), host, width, height);
}
void LinuxPlatform::SetControlWidth(ControlId control, float pixels) {
    Host host(*this, control.Window);
    SetWidth(ControlAt(control), host, pixels);
}
void LinuxPlatform::SetControlHeight(ControlId control, float pixels) {
    Host host(*this, control.Window);
    SetHeight(ControlAt(control), host, pixels);
}

void LinuxPlatform::SetControlVisible(ControlId control, bool visible) {
    Host host(*this, control.Window);
    SetVisible(ControlAt(control), host, visible);
}
bool LinuxPlatform::ControlVisible(ControlId control) {
    return ControlAt(control).visible;
}

// Only labels have captions. The window's visibility goes along with the new caption.
void LinuxPlatform::SetCaption(ControlId label, const std::string& caption) {
    ControlModel& found = ControlOfKind(label, ControlKind::Label);
    Host host(*this, label.Window);
    posix::SetCaption(found, host, caption, WindowVisible(label.Window));
}
std::string LinuxPlatform::Caption(ControlId label) {
    return ControlOfKind(label, ControlKind::Label).caption;
}

// Timers have no look, so no host is built. The current clock reading in milliseconds goes with
// the change.
void LinuxPlatform::SetTimerEnabled(ControlId timer, bool enabled) {
    posix::SetTimerEnabled(ControlOfKind(timer, ControlKind::Timer), enabled, NowMs());
}

}  // namespace vantrel::posix
