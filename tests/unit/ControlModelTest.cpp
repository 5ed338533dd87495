// The Linux backends' shared bookkeeping of controls, against a host that
// records what it was asked to paint again and measures text at ten pixels a
// character, twenty high.
#include <gtest/gtest.h>

#include <vector>

#include "platform/linux/ControlModel.h"

namespace vantrel::posix {
namespace {

// One Repaint call's rectangle, compared field by field with the defaulted ==.
struct Painted {
    float left, top, width, height;
    bool operator==(const Painted&) const = default;
};

// Repaint records the control's rectangle at the moment of the call, so the order of entries shows
// whether the old place was painted before the new one.
class RecordingHost final : public ControlHost {
  public:
    std::vector<Painted> painted;
    int measured = 0;

    void Repaint(const ControlModel& control) override {
        painted.push_back({control.left, control.top, control.width, control.height});
    }
    // Width is ten per byte of caption, so "abc" measures 30 and "hello" measures 50; clearing
    // sizePending marks the label as measured.
    void Measure(ControlModel& label) override {
        ++measured;
        label.width = static_cast<float>(label.caption.size() * 10);
        label.height = 20;
        label.sizePending = false;
    }
};

// A label captioned "abc"; between the tests only AutoSize varies.
ControlDesign Label(bool autoSize) {
    ControlDesign design;
    design.Kind = ControlKind::Label;
    design.Caption = "abc";
    design.AutoSize = autoSize;
    return design;
}

TEST(ControlModel, MovingAndResizingPaintsTheOldPlaceThenTheNewOnWholePixels) {
    RecordingHost host;
    // After the design come left, top, width and height, as the first recorded paint {10, 5, 40,
    // 12} shows.
    ControlModel control = LoadedControl(Label(false), 10, 5, 40, 12);
    // Each call paints the old rectangle and then the new one. 30.6 rounds to 31 and 7.4 to 7; in
    // the resize, 50.5 rounds to 50 (to even) and 3.2 to 3. That gives six entries for the three
    // calls.
    SetLeft(control, host, 30.6f);
    SetTop(control, host, 7.4f);
    Resize(control, host, 50.5f, 3.2f);
    const std::vector<Painted> expected{{10, 5, 40, 12}, {31, 5, 40, 12}, {31, 5, 40, 12},
                                        {31, 7, 40, 12}, {31, 7, 40, 12}, {31, 7, 50, 3}};
    // A half pixel rounds to even, as the core's own conversions do.
    EXPECT_EQ(host.painted, expected);
}

// A hint text told where it stands already, at every move of the pointer,
// costs nothing to paint.
TEST(ControlModel, MovingOrResizingToThePixelItIsOnPaintsNothing) {
    RecordingHost host;
    ControlModel control = LoadedControl(Label(false), 10, 5, 40, 12);
    // Each value rounds back to what the control already holds: 10.2 to 10, 4.6 to 5, 12.4 to 12.
    SetLeft(control, host, 10.2f);
    SetTop(control, host, 4.6f);
    Resize(control, host, 40, 12.4f);
    SetWidth(control, host, 39.5f);  // rounds to even: 40
    EXPECT_TRUE(host.painted.empty());
    // A real move still paints both rectangles, which shows that the empty list above came from
    // the rounding.
    SetLeft(control, host, 11);
    EXPECT_EQ(host.painted, (std::vector<Painted>{{10, 5, 40, 12}, {11, 5, 40, 12}}));
}

TEST(ControlModel, AutoSizeLabelWaitsForItsSizeUntilShownOrAskedFor) {
    RecordingHost host;
    // An auto-size label starts pending, whatever size is passed to it.
    ControlModel label = LoadedControl(Label(true), 0, 0, 1, 1);
    EXPECT_TRUE(label.sizePending);

    // With false, the caption changes but nothing is measured yet. The first size read then
    // measures once for both reads, from the new caption "hello".
    SetCaption(label, host, "hello", false);
    EXPECT_TRUE(label.sizePending);
    EXPECT_EQ(host.measured, 0);
    EXPECT_EQ(MeasuredWidth(label, host), 50);
    EXPECT_EQ(MeasuredHeight(label, host), 20);
    EXPECT_EQ(host.measured, 1);

    host.painted.clear();
    // With true the label is sized at once, so the repaint covers the old 50 × 20 area and then
    // the new 20 × 20 one.
    SetCaption(label, host, "hi", true);
    EXPECT_FALSE(label.sizePending);
    // The old text's area, then the new one's.
    const std::vector<Painted> expected{{0, 0, 50, 20}, {0, 0, 20, 20}};
    EXPECT_EQ(host.painted, expected);
}

TEST(ControlModel, SettingOneSideOfAPendingLabelKeepsTheMeasuredOther) {
    RecordingHost host;
    ControlModel label = LoadedControl(Label(true), 0, 0, 1, 1);
    // Setting the width of a pending label measures it first. The height comes from the text (20),
    // and the given width then replaces the measured 30.
    SetWidth(label, host, 100);
    EXPECT_EQ(label.width, 100);
    EXPECT_EQ(label.height, 20);
    EXPECT_FALSE(label.sizePending);

    ControlModel other = LoadedControl(Label(true), 0, 0, 1, 1);
    // The same holds for the height: the width keeps the measured 30 for "abc".
    SetHeight(other, host, 7);
    EXPECT_EQ(other.width, 30);
    EXPECT_EQ(other.height, 7);
}

TEST(ControlModel, VisibilityChangePaintsOnceAndOnlyOnChange) {
    RecordingHost host;
    ControlModel label = LoadedControl(Label(false), 0, 0, 5, 5);
    // A loaded label is already visible, so setting true is not a change and paints nothing.
    SetVisible(label, host, true);
    EXPECT_TRUE(host.painted.empty());
    SetVisible(label, host, false);
    EXPECT_FALSE(label.visible);
    EXPECT_EQ(host.painted.size(), 1u);
}

TEST(ControlModel, TimerScheduleStartsWhenEnabledAndIsKeptWhileRunning) {
    ControlDesign design;
    design.Kind = ControlKind::Timer;
    design.IntervalMs = 250;
    // A timer loads hidden.
    ControlModel timer = LoadedControl(design, 0, 0, 0, 0);
    EXPECT_FALSE(timer.visible);

    // The next tick is the enable time plus the interval, 1000 + 250 = 1250. Enabling again while
    // the timer runs keeps 1250 rather than moving it to 1350.
    SetTimerEnabled(timer, true, 1000);
    EXPECT_TRUE(timer.timerEnabled);
    EXPECT_EQ(timer.nextTickMs, 1250);
    SetTimerEnabled(timer, true, 1100);
    EXPECT_EQ(timer.nextTickMs, 1250);
    SetTimerEnabled(timer, false, 1200);
    EXPECT_FALSE(timer.timerEnabled);
    // After a disable, enabling again restarts from the new time: 2000 + 250.
    SetTimerEnabled(timer, true, 2000);
    EXPECT_EQ(timer.nextTickMs, 2250);

    design.IntervalMs = 0;
    ControlModel idle = LoadedControl(design, 0, 0, 0, 0);
    // A zero interval leaves the timer off even when it is asked to run.
    SetTimerEnabled(idle, true, 1000);
    EXPECT_FALSE(idle.timerEnabled);
}

TEST(ControlModel, OnlyVisibleMeasuredLabelsTakeThePointer) {
    ControlModel shown = LoadedControl(Label(false), 10, 10, 20, 10);
    ControlModel hidden = shown;
    hidden.visible = false;
    // A label that is still pending takes no pointer, even at a point inside its rectangle.
    ControlModel pending = LoadedControl(Label(true), 10, 10, 20, 10);
    ControlModel shape = shown;
    shape.design.Kind = ControlKind::Shape;
    struct Case {
        const ControlModel& control;
        float x, y;
        bool hit;
    };
    // The rectangle is half-open, 10 to 30 across and 10 to 20 down: 29.9 hits, while 30 across or
    // 20 down misses.
    const Case cases[] = {
        {shown, 10, 10, true},    {shown, 29.9f, 19.9f, true}, {shown, 30, 15, false},
        {shown, 15, 20, false},   {shown, 9.9f, 15, false},    {hidden, 15, 15, false},
        {pending, 15, 15, false}, {shape, 15, 15, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OnVisibleLabel(c.control, c.x, c.y), c.hit) << c.x << "," << c.y;
    }
    // True if any control in the list takes the point; the hidden one listed first does not stop
    // the search.
    const std::vector<ControlModel> window{hidden, shown};
    EXPECT_TRUE(OverVisibleLabel(window, 15, 15));
    EXPECT_FALSE(OverVisibleLabel(std::vector<ControlModel>{hidden, pending}, 15, 15));
}

}  // namespace
}  // namespace vantrel::posix
