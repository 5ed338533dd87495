// The state of a window's controls that does not depend on the display: where
// they stand, what they show, when a label still waits for its size, when a
// timer ticks next. A backend keeps its own pictures beside this and answers
// the two questions only it can: which pixels to paint again, how big a text is.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace vantrel::posix {

// A design colour as 0x00RRGGBB; system colours are those of a classic Windows desktop.
std::uint32_t DesignRgb(const Color& color);

struct ControlModel {
    ControlDesign design;
    float left = 0, top = 0, width = 0, height = 0;
    bool visible = false;
    std::string caption;
    bool sizePending = false;  // an auto-size label not yet measured
    bool timerEnabled = false;
    std::int64_t nextTickMs = 0;
};

// The window a control lives in, in the backend's own terms.
class ControlHost {
  public:
    // Marks the pixels the control covers now to be painted again.
    virtual void Repaint(const ControlModel& control) = 0;
    // Sets an auto-size label's width and height from its caption and clears
    // sizePending.
    virtual void Measure(ControlModel& label) = 0;

  protected:
    ~ControlHost() = default;
};

// A control as loaded from its design, its size in the window's pixels.
// Auto-size labels are measured when first needed, so that loading fonts never
// delays the frozen screen.
ControlModel LoadedControl(const ControlDesign& design, float left, float top, float width,
                           float height);

void EnsureMeasured(ControlModel& control, ControlHost& host);
float MeasuredWidth(ControlModel& control, ControlHost& host);
float MeasuredHeight(ControlModel& control, ControlHost& host);

// Controls stand on whole pixels: a position reads back as the pixel it
// landed on. Each change paints both the old and the new place again; a
// change to the pixel it is on already paints nothing.
void SetLeft(ControlModel& control, ControlHost& host, float pixels);
void SetTop(ControlModel& control, ControlHost& host, float pixels);
void Resize(ControlModel& control, ControlHost& host, float width, float height);
void SetWidth(ControlModel& control, ControlHost& host, float pixels);
void SetHeight(ControlModel& control, ControlHost& host, float pixels);
void SetVisible(ControlModel& control, ControlHost& host, bool visible);
// An auto-size label takes its new size at once when its window shows, else
// when it is next needed.
void SetCaption(ControlModel& label, ControlHost& host, const std::string& caption,
                bool windowVisible);

// A timer without an interval never runs; enabling a running one keeps its
// schedule.
void SetTimerEnabled(ControlModel& timer, bool enabled, std::int64_t nowMs);

// Whether a point of the window lies on a label the user can see.
bool OnVisibleLabel(const ControlModel& control, float x, float y);

template <class Controls>
bool OverVisibleLabel(const Controls& controls, float x, float y) {
    for (const ControlModel& control : controls) {
        if (OnVisibleLabel(control, x, y)) return true;
    }
    return false;
}

}  // namespace vantrel::posix
