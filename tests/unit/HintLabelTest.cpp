/*
 * Checks where the two hint labels go as the pointer moves. LBL(1), the grey one, is placed at the
 * centre of the screen quarter diagonally opposite the pointer. LBL(0), the black one, follows one
 * pixel up and left of where LBL(1) reads back. Positions are checked both in the values handed to
 * the toolkit, taken from the trace, and in the values the labels read back.
 */
#include <gtest/gtest.h>

#include "Scenario.h"

namespace vantrel {
namespace {

using test::Overlay;

TEST(HintLabels, StandAtTheirDesignPlaceUntilTheFirstMove) {
    Overlay o;
    o.Start();
    // Design place: LBL(0) at (0, 96), LBL(1) one pixel right and down.
    EXPECT_EQ(o.LBL(0).Left, 0);
    EXPECT_EQ(o.LBL(0).Top, 96);
    EXPECT_EQ(o.LBL(1).Left, 1);
    EXPECT_EQ(o.LBL(1).Top, 97);
    EXPECT_TRUE(o.LBL(0).Visible);
    EXPECT_TRUE(o.LBL(1).Visible);
}

// As the cases give, left is a quarter-point of the width minus half the label width in whole
// pixels. For example, 1024 × 3/4 − 170 / 2 = 683, and width 171 also gives 683. Top is 768 × 3/4
// − 27 / 2 → 13 = 563, or 768 / 4 − 13 = 179.
TEST(HintLabels, MoveToTheQuarterOppositeThePointer) {
    const struct {
        std::int32_t screenWidth, screenHeight;
        float labelWidth, labelHeight;
        float x, y;
        const char* leftHandedOver;  // as the grey label's left is handed to the toolkit
        const char* topHandedOver;
        float blackLeft, blackTop;  // one pixel off what the grey one reads back as
    } cases[] = {
        {1024, 768, 170, 27, 100, 100, "683", "563", 682, 562},
        {1024, 768, 170, 27, 600, 400, "171", "179", 170, 178},
        {1024, 768, 170, 27, 512, 384, "683", "563", 682, 562},
        {1024, 768, 170, 27, 513, 385, "171", "179", 170, 178},
        {1024, 768, 170, 27, 600, 100, "171", "563", 170, 562},
        {1024, 768, 170, 27, 100, 400, "683", "179", 682, 178},
        {1024, 768, 171, 27, 100, 100, "683", "563", 682, 562},
        {1366, 768, 170, 27, 683, 100, "939.5", "563", 939, 562},
        {1366, 768, 170, 27, 684, 100, "256.5", "563", 255, 562},
        {1366, 767, 170, 28, 10, 10, "939.5", "561.25", 939, 560},
    };
    // A pointer exactly at the middle (512, 384 on 1024 × 768; x 683 on 1366) counts as the upper
    // left, sending the labels right and down; one pixel more sends them left or up.
    for (const auto& c : cases) {
        Overlay o;
        o.sim.Screen.Resize(c.screenWidth, c.screenHeight, 0);
        o.sim.LabelSize = [&](const std::string&) {
            return std::pair<float, float>{c.labelWidth, c.labelHeight};
        };
        o.Start();
        o.ParkLabels();
        o.Move(c.x, c.y);
        const std::string at = std::to_string(c.x) + "," + std::to_string(c.y) + " on " +
                               std::to_string(c.screenWidth);
        const std::vector<std::string> expected = {
            std::string("SetLeft LBL(1) ") + c.leftHandedOver,
            std::string("SetTop LBL(1) ") + c.topHandedOver,
            "SetLeft LBL(0) ",
            "SetTop LBL(0) ",
        };
        EXPECT_TRUE(test::InOrder(o.sim, expected)) << at;
        // The values handed over are exact, not merely a prefix of another.
        EXPECT_EQ(o.sim.Trace[o.sim.TraceIndex(expected[0])], expected[0]) << at;
        EXPECT_EQ(o.sim.Trace[o.sim.TraceIndex(expected[1])], expected[1]) << at;
        // Read back, 939.5 becomes 940 and 256.5 becomes 256, ties going to the even pixel, and
        // 561.25 becomes 561; LBL(0) sits one below each.
        EXPECT_EQ(o.LBL(0).Left, c.blackLeft) << at;
        EXPECT_EQ(o.LBL(0).Top, c.blackTop) << at;
        EXPECT_EQ(o.LBL(1).Left - o.LBL(0).Left, 1) << at;
        EXPECT_EQ(o.LBL(1).Top - o.LBL(0).Top, 1) << at;
    }
}

TEST(HintLabels, AMoveOverALabelPlacesNothing) {
    Overlay o;
    o.Start();
    o.Move(100, 100);  // over LBL(0) at its design place
    // No placement happens, so both labels keep their design place until a move off the labels.
    EXPECT_EQ(o.LBL(0).Left, 0);
    EXPECT_EQ(o.LBL(1).Top, 97);
    o.Move(600, 400);
    EXPECT_EQ(o.LBL(1).Left, 171);
}

TEST(HintLabels, MoveTheSameWayWhileSelecting) {
    Overlay o;
    o.Start();
    // This press starts a selection; the moves after it place the labels by the same quarters.
    o.Press(1, 900, 700);
    o.ParkLabels();
    o.Move(100, 100);
    EXPECT_EQ(o.LBL(1).Left, 683);
    EXPECT_EQ(o.LBL(1).Top, 563);
    o.Move(600, 400);
    EXPECT_EQ(o.LBL(1).Left, 171);
    EXPECT_EQ(o.LBL(1).Top, 179);
}

}  // namespace
}  // namespace vantrel
