/*
 * Runs frmTimer on the simulated platform and checks what its DSP label shows and when the window
 * closes. RunCountdown loads the form, reads DSP's designed caption, sets WaitTime, enables the
 * TMC timer and shows the window modally until it closes. It then pulls DSP's captions out of the
 * platform's trace, drops consecutive repeats, and takes the clock's advance since the start as
 * the closing time.
 */
#include <gtest/gtest.h>

#include <vector>

#include "Scenario.h"
#include "capture/frmTimer.h"

namespace vantrel {
namespace {

// The captions the countdown wrote, each once in a row, and the elapsed time
// at which it closed.
struct CountdownRun {
    std::vector<std::string> captions;
    std::uint32_t closedAfter = 0;
    std::string firstCaption;
};

// Non-empty gaps are passed to the simulator as TickGaps; with none, a 3000 ms countdown closes
// after 3100 ms, as the first test shows.
CountdownRun RunCountdown(std::int32_t waitTime, std::uint32_t start,
                          std::vector<std::uint32_t> gaps = {}) {
    sim::SimPlatform sim;
    sim.Clock = start;
    sim.TickGaps = std::move(gaps);
    frmTimer countdown(sim);
    countdown.Load();
    CountdownRun run;
    // Read before WaitTime is set, so this is the designed caption.
    run.firstCaption = sim.Caption(countdown.DSP());
    countdown.WaitTime = waitTime;
    sim.SetTimerEnabled(countdown.TMC(), true);
    sim.ShowModal(countdown.Window);
    const std::string prefix = "SetCaption DSP ";
    for (const std::string& entry : sim.Trace) {
        // rfind from position 0 matches only entries that begin with the prefix.
        if (entry.rfind(prefix, 0) != 0) continue;
        const std::string caption = entry.substr(prefix.size());
        if (run.captions.empty() || run.captions.back() != caption) run.captions.push_back(caption);
    }
    EXPECT_FALSE(sim.IsLoaded(countdown.Window));
    EXPECT_TRUE(test::InOrder(sim, {"Hide frmTimer", "Unload frmTimer"}));
    // The subtraction is unsigned, so the elapsed time stays right when the clock wraps past zero.
    run.closedAfter = sim.Clock - start;
    return run;
}

using Captions = std::vector<std::string>;

// The designed caption uses a full-width digit, while the ones written during the countdown use
// half-width digits.
TEST(Countdown, ShowsTheWholeSecondsLeftAndClosesAtTheFirstTickPastTheDelay) {
    const CountdownRun run = RunCountdown(3000, 5000);
    EXPECT_EQ(run.firstCaption, "０秒");
    EXPECT_EQ(run.captions, (Captions{"2秒", "1秒", "0秒"}));
    EXPECT_EQ(run.closedAfter, 3100u);
}

TEST(Countdown, TicksAtChosenTimes) {
    const struct {
        const char* name;
        std::int32_t waitTime;
        std::vector<std::uint32_t> gaps;
        Captions captions;
        std::uint32_t closedAfter;
    } cases[] = {
        {"one millisecond", 1, {}, {"0秒"}, 100},
        {"1500 at 400 and 600", 1500, {400, 200, 1000}, {"1秒", "0秒"}, 1600},
        {"exactly the delay does not close", 1500, {1500, 1}, {"0秒"}, 1501},
        {"a tick a second late", 1500, {2500}, {"-1秒"}, 2500},
        {"just under a second late", 1500, {2499}, {"0秒"}, 2499},
    };
    // In the 400, 200, 1000 case, ticks come at 400, 600 and 1600 ms and show 1 and then 0
    // seconds. A tick at exactly 1500 does not close the window, and a tick 1000 ms late shows -1.
    for (const auto& c : cases) {
        const CountdownRun run = RunCountdown(c.waitTime, 1000, c.gaps);
        EXPECT_EQ(run.captions, c.captions) << c.name;
        EXPECT_EQ(run.closedAfter, c.closedAfter) << c.name;
    }
}

TEST(Countdown, ClosesOnTimeWhenTheTickCountCrossesTwoToTheThirtyOneOrWraps) {
    // Each start lies just below or at 2^31 or 2^32, so the 3100 ms run crosses the sign bit or
    // wraps to zero.
    for (const std::uint32_t start : {0x7FFFFF00u, 0xFFFFFF00u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        const CountdownRun run = RunCountdown(3000, start);
        EXPECT_EQ(run.captions, (Captions{"2秒", "1秒", "0秒"})) << start;
        EXPECT_EQ(run.closedAfter, 3100u) << start;
    }
}

}  // namespace
}  // namespace vantrel
