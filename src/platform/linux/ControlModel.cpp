/*
 * Applies changes to each control's display-independent state, and asks the ControlHost to repaint
 * its old and new places and to measure auto-size labels. Positions and sizes are snapped to whole
 * pixels. An auto-size label stays sizePending until a size reader or setter measures it.
 */
#include "platform/linux/ControlModel.h"

#include "common/Numbers.h"
#include "platform/ApiConstants.h"

namespace vantrel::posix {
namespace {

// Rounding to whole pixels lets stored positions be compared exactly.
float WholePixels(float value) {
    return static_cast<float>(RoundToInt32(value));
}

}  // namespace

// Any other system index gets 0xC0C0C0.
std::uint32_t DesignRgb(const Color& color) {
    if (!color.IsSystem) return color.Value & 0xFFFFFF;
    switch (color.Value) {
        case api::ColorWindow:
            return 0xFFFFFF;
        case api::ColorWindowText:
            return 0x000000;
        case api::ColorButtonFace:
            return 0xF0F0F0;
        default:
            return 0xC0C0C0;
    }
}

ControlModel LoadedControl(const ControlDesign& design, float left, float top, float width,
                           float height) {
    ControlModel control;
    control.design = design;
    control.left = left;
    control.top = top;
    control.width = width;
    control.height = height;
    control.visible = design.Visible && design.Kind != ControlKind::Timer;
    control.caption = design.Caption;
    control.sizePending = design.Kind == ControlKind::Label && design.AutoSize;
    return control;
}

void EnsureMeasured(ControlModel& control, ControlHost& host) {
    if (control.sizePending) host.Measure(control);
}

float MeasuredWidth(ControlModel& control, ControlHost& host) {
    EnsureMeasured(control, host);
    return control.width;
}

float MeasuredHeight(ControlModel& control, ControlHost& host) {
    EnsureMeasured(control, host);
    return control.height;
}

void SetLeft(ControlModel& control, ControlHost& host, float pixels) {
    // The rounded value is compared, so 10.4 on a control already at 10 paints nothing.
    if (WholePixels(pixels) == control.left) return;
    host.Repaint(control);
    control.left = WholePixels(pixels);
    host.Repaint(control);
}

void SetTop(ControlModel& control, ControlHost& host, float pixels) {
    if (WholePixels(pixels) == control.top) return;
    host.Repaint(control);
    control.top = WholePixels(pixels);
    host.Repaint(control);
}

void Resize(ControlModel& control, ControlHost& host, float width, float height) {
    // A pending label always goes through, so an explicit size ends its wait for measuring even
    // when the numbers match.
    if (!control.sizePending && WholePixels(width) == control.width &&
        WholePixels(height) == control.height) {
        return;
    }
    host.Repaint(control);
    control.width = WholePixels(width);
    control.height = WholePixels(height);
    control.sizePending = false;
    host.Repaint(control);
}

// The height is read through MeasuredHeight, so a pending label is measured first and keeps its
// measured height.
void SetWidth(ControlModel& control, ControlHost& host, float pixels) {
    Resize(control, host, pixels, MeasuredHeight(control, host));
}

void SetHeight(ControlModel& control, ControlHost& host, float pixels) {
    Resize(control, host, MeasuredWidth(control, host), pixels);
}

void SetVisible(ControlModel& control, ControlHost& host, bool visible) {
    if (control.visible == visible) return;
    control.visible = visible;
    host.Repaint(control);
}

void SetCaption(ControlModel& label, ControlHost& host, const std::string& caption,
                bool windowVisible) {
    host.Repaint(label);
    label.caption = caption;
    if (label.design.AutoSize) label.sizePending = true;
    // With the window hidden, measuring waits until a size is read or set.
    if (windowVisible) EnsureMeasured(label, host);
    host.Repaint(label);
}

void SetTimerEnabled(ControlModel& timer, bool enabled, std::int64_t nowMs) {
    // A zero or negative interval leaves the timer stopped. Only a change from stopped to running
    // reschedules it. For example, now 5000 with interval 250 gives a first tick at 5250.
    const bool runs = enabled && timer.design.IntervalMs > 0;
    if (runs && !timer.timerEnabled) timer.nextTickMs = nowMs + timer.design.IntervalMs;
    timer.timerEnabled = runs;
}

bool OnVisibleLabel(const ControlModel& control, float x, float y) {
    if (control.design.Kind != ControlKind::Label || !control.visible) return false;
    // A point inside the label's rectangle must be at or past left and top, and strictly before
    // left plus width and top plus height.
    if (control.sizePending) return false;  // not painted yet, so not under the pointer
    return x >= control.left && x < control.left + control.width && y >= control.top &&
           y < control.top + control.height;
}

}  // namespace vantrel::posix
