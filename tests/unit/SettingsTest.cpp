#include <gtest/gtest.h>

#include "Scenario.h"
#include "startup/Program.h"

namespace vantrel {
namespace {

using test::Overlay;

constexpr const char* kSettings = "C:\\Tools\\Vantrel.ini";

TEST(Settings, EveryStartReadsTheDelayAndWritesItBackNormalised) {
    const struct {
        const char* file;  // nullptr: no file
        std::int32_t delay;
        const char* rewritten;
    } cases[] = {
        {nullptr, 0, "0\r\n"},
        {"750\r\n", 750, "750\r\n"},
        {"  750 ms", 750, "750\r\n"},
        {"12,34\r\n", 12, "12\r\n"},
        {"\"750\"\r\n", 750, "750\r\n"},
        {"1e3", 1000, "1000\r\n"},
        {"2.5", 2, "2\r\n"},
        {"3.5", 4, "4\r\n"},
        {"-20", -20, "-20\r\n"},
        {"2147483647\r\n", 2147483647, "2147483647\r\n"},
        {"2147483648\r\n", 0, "0\r\n"},
        {"", 0, "0\r\n"},
        {"letters", 0, "0\r\n"},
        {"\r\n\r\n", 0, "0\r\n"},
    };
    for (const auto& c : cases) {
        Overlay overlay;
        overlay.sim.ModalTickLimit = 100;  // a long countdown is not waited out here
        if (c.file != nullptr) overlay.sim.WriteFile(kSettings, c.file);
        overlay.Start();
        const std::string label = c.file == nullptr ? "(no file)" : c.file;
        EXPECT_EQ(overlay.main.DelayMs, c.delay) << label;
        EXPECT_EQ(overlay.sim.FileBytes(kSettings), c.rewritten) << label;
        EXPECT_EQ(overlay.main.SelectState, 0) << label;
        EXPECT_TRUE(overlay.sim.WindowNamed("frmMain")->Topmost) << label;
        const bool countdown = overlay.sim.WindowNamed("frmTimer") != nullptr;
        EXPECT_EQ(countdown, c.delay > 0) << label;
    }
}

TEST(Settings, SitsInTheRootOfADriveWithOneBackslash) {
    Overlay overlay("D:\\");
    overlay.Start();
    EXPECT_NE(overlay.sim.TraceIndex("ReadFile D:\\Vantrel.ini"), std::string::npos);
    EXPECT_EQ(overlay.sim.FileBytes("D:\\Vantrel.ini"), "0\r\n");
}

TEST(Settings, AReadOnlyFileIsReportedAndNothingIsFrozen) {
    sim::SimPlatform sim;
    sim.WriteFile(kSettings, "750");
    sim.SetReadOnly(kSettings);

    EXPECT_EQ(RunProgram(sim), 1);

    ASSERT_EQ(sim.ReportedFailures.size(), 1u);
    EXPECT_EQ(sim.ReportedFailures[0].Number(), FailureNumber::PathFileAccessError);
    EXPECT_EQ(sim.FileBytes(kSettings), "750");
    EXPECT_EQ(sim.TraceIndex("GetDesktopWindow"), std::string::npos);
    EXPECT_EQ(sim.WindowNamed("frmTimer"), nullptr);
    EXPECT_FALSE(sim.WindowNamed("frmMain")->Visible);
}

// The recovery point is taken once: a failed read uses it up, so a later
// failure of the freeze is reported; after a good read the freeze gets a
// second try.
TEST(Settings, AFreezeFailureRetriesOnlyWhileTheRecoveryPointIsUnused) {
    const struct {
        const char* file;
        bool retried;
    } cases[] = {{"750", true}, {"letters", true}, {nullptr, false}, {"", false}};
    for (const auto& c : cases) {
        sim::SimPlatform sim;
        if (c.file != nullptr) sim.WriteFile(kSettings, c.file);
        sim.FailNextCall = {"SetWindowWidth"};

        const int status = RunProgram(sim);

        const std::string label = c.file == nullptr ? "(no file)" : c.file;
        EXPECT_EQ(status, c.retried ? 0 : 1) << label;
        EXPECT_EQ(sim.ReportedFailures.empty(), c.retried) << label;
        const std::size_t firstWrite = sim.TraceIndex("WriteFile");
        const std::size_t failedFreeze = sim.TraceIndex("SetWindowWidth");
        if (c.retried) {
            // Written, freeze failed, written again, frozen.
            const std::size_t secondWrite = sim.TraceIndex("WriteFile", failedFreeze);
            EXPECT_LT(firstWrite, failedFreeze) << label;
            EXPECT_NE(secondWrite, std::string::npos) << label;
            EXPECT_NE(sim.TraceIndex("SetWindowPos", secondWrite), std::string::npos) << label;
        } else {
            EXPECT_EQ(sim.TraceIndex("SetWindowPos"), std::string::npos) << label;
        }
    }
}

}  // namespace
}  // namespace vantrel
