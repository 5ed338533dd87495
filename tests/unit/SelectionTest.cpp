/*
 * Drives the frmMain overlay through the Overlay harness on a simulated platform, feeding it mouse
 * and key events and checking the selection fields (SelectState, anchor, cursor, RectX/RectY), the
 * rubber band control REG and the platform trace. Each test builds a fresh Overlay and calls Start
 * before any input, so Load and Show have run. Snapshot and Take gather every value an input could
 * change, so inputs that must be ignored are checked by comparing one snapshot with another.
 */
#include <gtest/gtest.h>

#include <functional>

#include "Scenario.h"

namespace vantrel {
namespace {

using test::Overlay;

// The rubber band's left, top, width and height.
std::array<float, 4> RubberBand(const Overlay& o) {
    // The band's geometry comes from the simulated REG control, not from frmMain's fields, so
    // these checks show what was actually placed on screen.
    const sim::SimControl& band = o.REG();
    return {band.Left, band.Top, band.Width, band.Height};
}

// Everything the selection may change, to show that an input changed nothing.
struct Snapshot {
    // In these tests 0 is idle and 1 is selecting.
    std::int16_t state;
    std::int32_t anchorX, anchorY, cursorX, cursorY;
    std::array<std::int32_t, 2> rectX, rectY;
    std::array<float, 4> rubberBand;
    bool regVisible, loaded;
    // The defaulted equality compares every field in member order, so any single change makes two
    // snapshots unequal.
    bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const Overlay& o) {
    const frmMain& m = o.main;
    return {m.SelectState, m.AnchorX, m.AnchorY,     m.CursorX,       m.CursorY,
            m.RectX,       m.RectY,   RubberBand(o), o.REG().Visible, o.Loaded()};
}

TEST(Selection, FirstPressAnchorsAndShowsAnEmptyRubberBand) {
    Overlay o;
    o.Start();
    o.Press(1, 100, 50);
    EXPECT_EQ(o.main.SelectState, 1);
    EXPECT_EQ(o.main.AnchorX, 100);
    EXPECT_EQ(o.main.AnchorY, 50);
    EXPECT_EQ(o.main.CursorX, 100);
    EXPECT_EQ(o.main.CursorY, 50);
    EXPECT_EQ(o.main.RectX, (std::array<std::int32_t, 2>{100, 100}));
    EXPECT_EQ(o.main.RectY, (std::array<std::int32_t, 2>{50, 50}));
    // Left and top are one less than the rectangle's minimum (100 - 1 = 99, 50 - 1 = 49), and a
    // zero-size rectangle gives width and height 0.
    EXPECT_EQ(RubberBand(o), (std::array<float, 4>{99, 49, 0, 0}));
    EXPECT_TRUE(o.REG().Visible);
    // Placed while still hidden, then shown.
    EXPECT_TRUE(test::InOrder(o.sim, {"SetLeft REG 99", "SetTop REG 49", "SetWidth REG 0",
                                      "SetHeight REG 0", "Show REG"}));
}

TEST(Selection, TheRubberBandFollowsEveryMoveNormalised) {
    Overlay o;
    o.Start();
    o.Press(1, 300, 200);
    o.Move(120, 260);
    EXPECT_EQ(o.main.RectX, (std::array<std::int32_t, 2>{120, 300}));
    EXPECT_EQ(o.main.RectY, (std::array<std::int32_t, 2>{200, 260}));
    // RectX is 120..300 and RectY 200..260, so the band is left 119, top 199, width 300 - 120 =
    // 180 and height 260 - 200 = 60.
    EXPECT_EQ(RubberBand(o), (std::array<float, 4>{119, 199, 180, 60}));

    // Holding a button, releasing it, moving on: still the same selection.
    o.Move(400, 100, 1);
    // A left release while selecting does not end the selection; the following move still updates
    // RectX to 300..310 against anchor 300.
    o.Release(1, 400, 100);
    o.Move(310, 90);
    EXPECT_EQ(o.main.SelectState, 1);
    EXPECT_EQ(o.main.RectX, (std::array<std::int32_t, 2>{300, 310}));
    EXPECT_EQ(o.main.RectY, (std::array<std::int32_t, 2>{90, 200}));
    EXPECT_EQ(o.main.AnchorX, 300);
}

// 2.5 rounds to 2 and 3.5 to 4, the half-to-even rule; a move to (-40, 5000) is kept as given, so
// the band is left -41, width 2 - (-40) = 42, top 3 and height 5000 - 4 = 4996.
TEST(Selection, CoordinatesRoundHalfToEvenAndAreNotClamped) {
    Overlay o;
    o.Start();
    o.Press(1, 2.5f, 3.5f);
    EXPECT_EQ(o.main.AnchorX, 2);
    EXPECT_EQ(o.main.AnchorY, 4);
    o.Move(-40, 5000);
    EXPECT_EQ(o.main.RectX, (std::array<std::int32_t, 2>{-40, 2}));
    EXPECT_EQ(o.main.RectY, (std::array<std::int32_t, 2>{4, 5000}));
    EXPECT_EQ(RubberBand(o), (std::array<float, 4>{-41, 3, 42, 4996}));
}

// The bitmap association and program list are set so a handler for the capture exists. The PIC
// size 100 x 50 is the last move minus the anchor (110 - 10, 70 - 20), and the copy starts at the
// anchor 10,20.
TEST(Selection, TheSecondPressHandsOverTheLastMovesRectangle) {
    Overlay o;
    o.sim.BitmapAssociation = "C:\\Editor\\edit.exe";
    o.sim.Programs = {o.sim.BitmapAssociation};
    o.Start();
    o.Press(1, 10, 20);
    o.Move(110, 70);
    o.Press(1, 500, 400);  // its own position is not used
    EXPECT_TRUE(test::InOrder(
        o.sim, {"Hide REG", "SetWidth PIC 100", "SetHeight PIC 50", "BitBlt 100x50 from 10,20"}));
    EXPECT_EQ(o.main.SelectState, 0);
    EXPECT_FALSE(o.Loaded());
}

// With no move the rectangle is just the anchor point. The selection ends with no capture (no
// temporary file is asked for), while the overlay stays loaded and visible, so the next press
// anchors anew.
TEST(Selection, ASecondPressWithoutAMoveIsAnEmptySelectionAndStartsOver) {
    Overlay o;
    o.Start();
    o.Press(1, 300, 200);
    o.Press(1, 350, 260);
    EXPECT_EQ(o.main.RectX, (std::array<std::int32_t, 2>{300, 300}));
    EXPECT_EQ(o.main.RectY, (std::array<std::int32_t, 2>{200, 200}));
    EXPECT_EQ(o.main.SelectState, 0);
    EXPECT_FALSE(o.REG().Visible);
    EXPECT_TRUE(o.Loaded());
    EXPECT_TRUE(o.sim.WindowNamed("frmMain")->Visible);
    EXPECT_FALSE(test::Traced(o.sim, "GetTempFileNameA"));
    o.Press(1, 5, 6);
    EXPECT_EQ(o.main.SelectState, 1);
    EXPECT_EQ(o.main.AnchorX, 5);
}

// A right press while selecting only hides the band and returns to idle; the anchor, cursor and
// rectangle keep their old values until the next left press replaces them.
TEST(Selection, ARightPressWhileSelectingDropsTheRectangleAndClearsNothing) {
    Overlay o;
    o.Start();
    o.Press(1, 100, 50);
    o.Move(200, 150);
    o.Press(2, 300, 300);
    EXPECT_EQ(o.main.SelectState, 0);
    EXPECT_FALSE(o.REG().Visible);
    EXPECT_EQ(o.main.AnchorX, 100);
    EXPECT_EQ(o.main.CursorY, 150);
    EXPECT_EQ(o.main.RectX, (std::array<std::int32_t, 2>{100, 200}));
    EXPECT_TRUE(o.Loaded());

    o.Press(1, 7, 8);
    EXPECT_EQ(o.main.RectX, (std::array<std::int32_t, 2>{7, 7}));
    EXPECT_EQ(o.main.RectY, (std::array<std::int32_t, 2>{8, 8}));
}

// Each case gets a fresh Overlay; the shift values combine modifier flags as the case names
// describe. The run ends only if no window at all is left loaded and no temporary file was asked
// for.
TEST(Selection, EscapeOrARightPressWhileIdleEndsTheRun) {
    const struct {
        const char* name;
        bool selecting;
        std::function<void(Overlay&)> input;
    } cases[] = {
        {"right press while idle", false, [](Overlay& o) { o.Press(2, 50, 50); }},
        {"right press with shift while idle", false, [](Overlay& o) { o.Press(2, 50, 50, 1); }},
        {"escape while idle", false, [](Overlay& o) { o.Key(27); }},
        {"escape with ctrl while idle", false, [](Overlay& o) { o.Key(27, 2); }},
        {"escape while selecting", true, [](Overlay& o) { o.Key(27); }},
        {"escape with shift+alt while selecting", true, [](Overlay& o) { o.Key(27, 5); }},
    };
    for (const auto& c : cases) {
        Overlay o;
        o.Start();
        if (c.selecting) o.Press(1, 10, 10);
        c.input(o);
        EXPECT_FALSE(o.Loaded()) << c.name;
        EXPECT_FALSE(o.sim.AnyWindowLoaded()) << c.name;
        EXPECT_FALSE(test::Traced(o.sim, "GetTempFileNameA")) << c.name;
    }
}

// Each input is tried both idle and after a left press at 10,10; the idle move is skipped while
// selecting, because a move then rightly updates the band.
TEST(Selection, OtherButtonsKeysReleasesAndIdleMovesChangeNothing) {
    const struct {
        const char* name;
        std::function<void(Overlay&)> input;
        bool idleOnly;
    } cases[] = {
        {"middle press", [](Overlay& o) { o.Press(4, 60, 70); }, false},
        {"button 3", [](Overlay& o) { o.Press(3, 60, 70); }, false},
        {"x button", [](Overlay& o) { o.Press(8, 60, 70); }, false},
        {"enter", [](Overlay& o) { o.Key(13); }, false},
        {"space", [](Overlay& o) { o.Key(32, 1); }, false},
        {"left release", [](Overlay& o) { o.Release(1, 60, 70); }, false},
        {"right release", [](Overlay& o) { o.Release(2, 60, 70); }, false},
        {"idle move", [](Overlay& o) { o.Move(600, 500); }, true},
    };
    for (const auto& c : cases) {
        for (const bool selecting : {false, true}) {
            // Only the idle move is marked idleOnly.
            if (selecting && c.idleOnly) continue;
            Overlay o;
            o.Start();
            if (selecting) o.Press(1, 10, 10);
            const Snapshot before = Take(o);
            c.input(o);
            EXPECT_TRUE(Take(o) == before) << c.name << (selecting ? " selecting" : " idle");
        }
    }
}

// The press at 10,100 falls inside LBL(0), so the trace records the label input and SelectState
// stays 0. Later, a move inside the band's outline is still delivered (CursorX becomes 400), while
// a move over LBL(1) leaves CursorX at 400.
TEST(Selection, InputOverAHintLabelIsNotDeliveredButOverTheRubberBandItIs) {
    Overlay o;
    o.Start();
    // LBL(0) stands at (0, 96), 170 x 27, before the first move.
    o.Press(1, 10, 100);
    EXPECT_EQ(o.main.SelectState, 0);
    EXPECT_TRUE(test::Traced(o.sim, "Input to a label"));

    o.Press(1, 300, 300);
    o.Move(500, 500);
    o.Move(400, 400);  // inside the rubber band's outline
    EXPECT_EQ(o.main.CursorX, 400);
    o.Move(o.LBL(1).Left + 5, o.LBL(1).Top + 5);
    EXPECT_EQ(o.main.CursorX, 400);
}

}  // namespace
}  // namespace vantrel
