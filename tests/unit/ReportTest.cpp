#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "Scenario.h"
#include "startup/Program.h"

namespace vantrel {
namespace {

constexpr const char* kSettings = "C:\\Tools\\Vantrel.ini";
constexpr const char* kEditor = "C:\\Editor\\edit.exe";

sim::SimPlatform& WithEditor(sim::SimPlatform& sim) {
    sim.BitmapAssociation = kEditor;
    sim.Programs = {kEditor};
    return sim;
}

// A failure after the freeze: the overlay is gone before the report shows,
// so the report is seen and the clicks made while it is open start nothing.
TEST(Report, TheOverlayIsGoneBeforeAFailureIsReported) {
    sim::SimPlatform sim;
    WithEditor(sim);
    sim.QueueMouseDown(1, 0, 10, 20);
    sim.QueueMouseMove(0, 0, 110, 70);  // its label placement fails
    sim.QueueMouseDown(1, 0, 110, 70);  // clicked while the report is open
    sim.FailNextCall = {"SetLeft LBL(1)"};

    EXPECT_EQ(RunProgram(sim), 1);

    ASSERT_EQ(sim.ReportedFailures.size(), 1u);
    EXPECT_EQ(sim.ReportedFailures[0].Number(), FailureNumber::InvalidProcedureCall);
    EXPECT_TRUE(
        test::InOrder(sim, {"SetLeft LBL(1)", "Unload frmMain", "ReportUnhandledFailure 5"}));
    EXPECT_FALSE(test::Traced(sim, "GetTempFileNameA"));
    EXPECT_TRUE(sim.Processes.empty());
    EXPECT_FALSE(sim.AnyWindowLoaded());
}

// Nothing ends the process without a report: not a failed release, not an
// exception of another kind.
TEST(Report, EveryKindOfExceptionIsReportedAndAFailedReleaseIsNone) {
    const struct {
        const char* name;
        std::function<void(sim::SimPlatform&)> arrange;
        int status;
        std::optional<FailureNumber> reported;
    } cases[] = {
        {"release of the desktop's context fails",
         [](sim::SimPlatform& sim) { sim.FailNextCall = {"ReleaseDC"}; }, 0, std::nullopt},
        {"out of memory",
         [](sim::SimPlatform& sim) {
             sim.LabelSize = [](const std::string&) -> std::pair<float, float> {
                 throw std::bad_alloc();
             };
         },
         1, FailureNumber::OutOfMemory},
        {"another exception",
         [](sim::SimPlatform& sim) {
             sim.WhileEditorRuns = [](const sim::SimProcess&) {
                 throw std::runtime_error("editor state");
             };
         },
         1, FailureNumber::InternalError},
    };
    for (const auto& c : cases) {
        sim::SimPlatform sim;
        WithEditor(sim);
        c.arrange(sim);
        sim.QueueMouseDown(1, 0, 10, 20);
        sim.QueueMouseMove(0, 0, 110, 70);
        sim.QueueMouseDown(1, 0, 110, 70);

        EXPECT_EQ(RunProgram(sim), c.status) << c.name;

        if (c.reported) {
            ASSERT_EQ(sim.ReportedFailures.size(), 1u) << c.name;
            EXPECT_EQ(sim.ReportedFailures[0].Number(), *c.reported) << c.name;
        } else {
            EXPECT_TRUE(sim.ReportedFailures.empty()) << c.name;
            EXPECT_EQ(sim.Processes.size(), 1u) << c.name;
        }
        EXPECT_FALSE(sim.AnyWindowLoaded()) << c.name;
    }
}

// Keys go to the window with the focus. The overlay takes it when it is
// shown, even when the user clicked into another program during the countdown.
TEST(Focus, TheOverlayGetsTheKeyboardAfterTheCountdown) {
    sim::SimPlatform sim;
    sim.WriteFile(kSettings, "300");
    sim.WhileModalTicks = [&](int tick) {
        if (tick == 1) sim.FocusAnotherProgram();
    };
    sim.QueueKeyDown(27, 0);
    EXPECT_EQ(RunProgram(sim), 0);
    EXPECT_TRUE(test::InOrder(sim, {"Focus to another program", "SetWindowPos", "Unload frmMain"}));
    EXPECT_FALSE(test::Traced(sim, "Key to another program"));
    EXPECT_FALSE(sim.AnyWindowLoaded());
}

TEST(Focus, KeysForAnotherProgramDoNotReachTheOverlay) {
    test::Overlay o;
    o.Start();
    o.sim.FocusAnotherProgram();
    o.Key(27);
    EXPECT_TRUE(o.Loaded());
    EXPECT_TRUE(test::Traced(o.sim, "Key to another program"));
}

}  // namespace
}  // namespace vantrel
