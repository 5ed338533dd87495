/*
 * Builds and runs the countdown window: a seconds label and a timer that ticks every 100 ms. Load
 * creates the window and its Form_Load records the start tick. Each tick recomputes the remaining
 * time from that tick and updates the label, and the first tick after WaitTime has passed hides
 * and unloads the window.
 */
#include "capture/frmTimer.h"

#include <string>

#include "common/Numbers.h"
#include "platform/ApiConstants.h"

namespace vantrel {
namespace {

ControlDesign SecondsLabel() {
    ControlDesign dsp;
    dsp.Name = "DSP";
    dsp.Kind = ControlKind::Label;
    dsp.Left = 8;
    dsp.Top = 8;
    dsp.Width = 49;
    dsp.Height = 17;
    dsp.Caption = "０秒";
    dsp.CenterText = true;
    dsp.TransparentBack = true;
    dsp.ForeColor = Color::System(api::ColorWindowText);
    return dsp;
}

ControlDesign TickTimer() {
    ControlDesign tmc;
    tmc.Name = "TMC";
    tmc.Kind = ControlKind::Timer;
    tmc.Visible = false;
    tmc.IntervalMs = 100;
    tmc.Enabled = true;
    return tmc;
}

}  // namespace

WindowDesign frmTimer::Design() {
    WindowDesign design;
    design.Name = "frmTimer";
    design.Caption = "残り時間";
    design.Border = BorderStyle::FixedToolWindow;
    design.ControlBox = false;
    design.ShowInTaskbar = false;
    design.BackColor = Color::System(api::ColorButtonFace);
    design.ClientWidth = 68;
    design.ClientHeight = 34;
    design.Controls.resize(kSlotCount);
    design.Controls[kDSP] = SecondsLabel();
    design.Controls[kTMC] = TickTimer();
    return design;
}

frmTimer::~frmTimer() {
    if (Window != 0 && platform_.IsLoaded(Window)) platform_.Unload(Window);
}

void frmTimer::Load() {
    platform_.LoadWindow(Design(), *this);
}

void frmTimer::Form_Load() {
    StartTime = static_cast<std::int32_t>(platform_.GetTickCount());
}

// Routes the toolkit's tick by slot; only kTMC has a handler.
void frmTimer::Timer(int slot) {
    if (slot == kTMC) TMC_Timer();
}

void frmTimer::TMC_Timer() {
    const auto now = static_cast<std::int32_t>(platform_.GetTickCount());
    // The counter is 32 bits wide and wraps; the difference modulo 2^32 is the
    // true elapsed time even when the count crosses 2^31 or 2^32 meanwhile.
    const auto elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(now) -
                                                   static_cast<std::uint32_t>(StartTime));
    const std::int32_t remaining = CheckedSub(WaitTime, elapsed);
    // Truncation toward zero: 2500 ms left shows 2, and a last tick with -50 ms left shows 0
    // rather than -1.
    platform_.SetCaption(DSP(), std::to_string(DivTrunc(remaining, 1000)) + "秒");
    // Strictly greater: with WaitTime 1000, a tick at exactly 1000 ms still only updates the
    // label, and the next one, near 1100, unloads.
    if (elapsed > WaitTime) {
        platform_.Hide(Window);
        platform_.Unload(Window);
    }
}

}  // namespace vantrel
