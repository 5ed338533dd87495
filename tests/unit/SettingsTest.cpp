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
    EXPECT_TRUE(test::Traced(overlay.sim, "ReadFile D:\\Vantrel.ini"));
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
    EXPECT_FALSE(test::Traced(sim, "GetDesktopWindow"));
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
        if (c.retried) {
            // Written, freeze failed, written again, frozen.
            EXPECT_TRUE(test::InOrder(sim, {"WriteFile", "SetWindowWidth", "WriteFile",
                                            "SetWindowWidth", "SetWindowPos"}))
                << label;
        } else {
            EXPECT_FALSE(test::Traced(sim, "SetWindowPos")) << label;
        }
    }
}

// A disk that fills up (or a kill) in the middle of the rewrite leaves the
// file holding either its old bytes or the whole new line, never less.
TEST(Settings, AWriteThatStopsHalfwayNeverLeavesTheFileEmpty) {
    for (int failingWrite = 1; failingWrite <= 3; ++failingWrite) {
        sim::SimPlatform sim;
        sim.WriteFile(kSettings, "  750 ms");
        int writes = 0;
        sim.RefuseWrite = [&](const std::string&) { return ++writes >= failingWrite; };

        RunProgram(sim);

        const std::string bytes = sim.FileBytes(kSettings);
        EXPECT_TRUE(bytes == "  750 ms" || bytes == "750\r\n")
            << "disk full from write " << failingWrite << ": \"" << bytes << '"';
    }
}

// Windows refuses to re-create a hidden or system file; the file is
// rewritten in place and keeps what it was.
TEST(Settings, AHiddenOrSystemFileIsRewrittenAndKeepsItsAttributes) {
    for (const sim::FileAttributes attributes :
         {sim::FileAttributes{true, false}, sim::FileAttributes{false, true}}) {
        Overlay overlay;
        overlay.sim.WriteFile(kSettings, "  -20 ms");
        overlay.sim.SetAttributes(kSettings, attributes);
        overlay.Start();
        EXPECT_EQ(overlay.main.DelayMs, -20);
        EXPECT_EQ(overlay.sim.FileBytes(kSettings), "-20\r\n");
        EXPECT_EQ(overlay.sim.Attributes(kSettings), attributes);
        EXPECT_TRUE(overlay.sim.WindowNamed("frmMain")->Visible);
    }
}

// Only the start of the file is read: a huge file still gives its first
// field, and an endless one cannot hold the start up or exhaust memory.
TEST(Settings, OnlyTheStartOfAHugeOrEndlessFileIsRead) {
    {
        Overlay overlay;
        overlay.sim.WriteFile(kSettings, "750,\r\n" + std::string(8 << 20, 'x'));
        overlay.sim.ModalTickLimit = 1;
        overlay.Start();
        EXPECT_EQ(overlay.main.DelayMs, 750);
    }
    {
        Overlay overlay;
        std::filesystem::create_symlink("/dev/zero", overlay.sim.HostPath(kSettings));
        overlay.Start();
        EXPECT_EQ(overlay.main.DelayMs, 0);
        EXPECT_TRUE(overlay.sim.WindowNamed("frmMain")->Visible);
    }
}

}  // namespace
}  // namespace vantrel
