/*
 * Checks the freeze that starts the overlay. The desktop's rectangle is read, the main window is
 * sized one pixel short of it each way, the desktop is copied into the window's persistent image,
 * and the window is set topmost. A positive delay from the settings first shows a countdown
 * window, which is unloaded before the copy. Overflow in the sizes fails the run with status 1 and
 * exactly one report.
 */
#include <gtest/gtest.h>

#include <limits>

#include "Scenario.h"
#include "startup/Program.h"

namespace vantrel {
namespace {

using test::Overlay;

// Its content is the delay read before the freeze.
constexpr const char* kSettings = "C:\\Tools\\Vantrel.ini";

TEST(Freeze, CopiesTheDesktopIntoAnOverlayOnePixelShortEachWay) {
    Overlay overlay;
    overlay.Start();

    EXPECT_EQ(overlay.main.ScreenWidthPx, 1024);
    EXPECT_EQ(overlay.main.ScreenHeightPx, 768);
    const sim::SimWindow& window = *overlay.sim.WindowNamed("frmMain");
    // 1024 − 1 = 1023 and 768 − 1 = 767.
    EXPECT_EQ(window.WidthPx, 1023);
    EXPECT_EQ(window.HeightPx, 767);
    EXPECT_EQ(window.LeftPx, 0);
    EXPECT_EQ(window.TopPx, 0);
    EXPECT_TRUE(window.Topmost);
    EXPECT_TRUE(window.Visible);
    ASSERT_EQ(window.Persistent.Width, 1023);
    ASSERT_EQ(window.Persistent.Height, 767);
    for (std::int32_t y = 0; y < 767; ++y) {
        for (std::int32_t x = 0; x < 1023; ++x) {
            ASSERT_EQ(window.Persistent.At(x, y), sim::PatternPixel(x, y)) << x << "," << y;
        }
    }
    // Width and height are handed over at 15 units per pixel: 1023 × 15 = 15345 and 767 × 15 =
    // 11505.
    EXPECT_TRUE(test::InOrder(overlay.sim, {
                                               "GetDesktopWindow",
                                               "GetDC",
                                               "GetWindowRect",
                                               "SetWindowWidth 15345",
                                               "SetWindowHeight 11505",
                                               "SetWindowTop 0",
                                               "SetWindowLeft 0",
                                               "BitBlt 1023x767 from 0,0 rop 13369376",
                                               "ReleaseDC",
                                               "SetWindowPos -1 0 0 0 0 67",
                                           }));
}

TEST(Freeze, TheDesktopRectangleDecidesWhereTheCopyStarts) {
    Overlay overlay;
    // An 800 × 600 rectangle at (10, 20) gives a 799 × 599 window. Window pixel (0, 0) is desktop
    // (10, 20), and (798, 598) is (808, 618).
    overlay.sim.DesktopRect = RECT32{10, 20, 810, 620};
    overlay.Start();
    const sim::SimWindow& window = *overlay.sim.WindowNamed("frmMain");
    EXPECT_EQ(window.WidthPx, 799);
    EXPECT_EQ(window.HeightPx, 599);
    EXPECT_EQ(window.Persistent.At(0, 0), sim::PatternPixel(10, 20));
    EXPECT_EQ(window.Persistent.At(798, 598), sim::PatternPixel(808, 618));
}

TEST(Freeze, TheCountdownComesOnlyWithAPositiveDelayAndEndsBeforeTheCopy) {
    const struct {
        const char* settings;
        bool countdown;
    } cases[] = {{"0", false}, {"-20", false}, {"1", true}};
    // "0" and "-20" give no countdown while "1" does; in each case DoEvents comes before the copy.
    for (const auto& c : cases) {
        Overlay overlay;
        overlay.sim.WriteFile(kSettings, c.settings);
        overlay.Start();
        const sim::SimPlatform& sim = overlay.sim;
        EXPECT_EQ(sim.WindowNamed("frmTimer") != nullptr, c.countdown) << c.settings;
        EXPECT_TRUE(test::InOrder(sim, {"DoEvents", "GetDesktopWindow", "BitBlt"})) << c.settings;
        if (c.countdown) {
            // The timer window is hidden and unloaded, and DoEvents runs, before the desktop is
            // copied, so the countdown is gone first.
            EXPECT_TRUE(
                test::InOrder(sim, {"LoadWindow frmTimer", "Enable TMC", "ShowModal frmTimer",
                                    "Hide frmTimer", "Unload frmTimer", "DoEvents"}));
            EXPECT_FALSE(sim.WindowNamed("frmTimer")->Loaded);
        } else {
            EXPECT_FALSE(test::Traced(sim, "LoadWindow frmTimer")) << c.settings;
        }
    }
}

// An overflow in the screen size or in the desktop's rectangle fails the
// freeze; its second run fails again and that goes to the report.
TEST(Freeze, ArithmeticOverflowFailsTwiceAndIsReported) {
    // Height 0 − kMin exceeds the largest int32. Width kMin + 1 − 1 lands exactly on kMin, so
    // taking the one pixel off leaves the range.
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    const struct {
        const char* name;
        std::optional<float> screenWidthUnits;
        std::optional<RECT32> desktop;
    } cases[] = {
        {"screen width", 1e12f, std::nullopt},
        {"desktop width", std::nullopt, RECT32{1, 0, kMin + 1, 768}},
        {"desktop height", std::nullopt, RECT32{0, kMin, 1024, 0}},
    };
    for (const auto& c : cases) {
        sim::SimPlatform sim;
        sim.WriteFile(kSettings, "0");
        sim.ScreenWidthUnits = c.screenWidthUnits;
        sim.DesktopRect = c.desktop;

        EXPECT_EQ(RunProgram(sim), 1) << c.name;

        ASSERT_EQ(sim.ReportedFailures.size(), 1u) << c.name;
        EXPECT_EQ(sim.ReportedFailures[0].Number(), FailureNumber::Overflow) << c.name;
        // One settings write per run of the freeze, then the single report.
        EXPECT_TRUE(test::InOrder(sim, {"WriteFile", "WriteFile", "ReportUnhandledFailure 6"}))
            << c.name;
        // The window is never made topmost, and the settings keep their 0 delay.
        EXPECT_FALSE(test::Traced(sim, "SetWindowPos")) << c.name;
        EXPECT_EQ(sim.FileBytes(kSettings), "0\r\n") << c.name;
    }
}

}  // namespace
}  // namespace vantrel
