// Which display the Linux program uses, from its environment.
#include <gtest/gtest.h>

#include "platform/linux/Backends.h"

namespace vantrel {
namespace {

TEST(BackendChoice, FollowsTheVariablesInTheirOrder) {
    struct Case {
        const char* forced;
        const char* wayland;
        const char* display;
        Backend expected;
    } const cases[] = {
        {nullptr, "wayland-1", nullptr, Backend::Wayland},
        {nullptr, "wayland-1", ":0", Backend::Wayland},  // XWayland's DISPLAY beside it
        {nullptr, nullptr, ":0", Backend::X11},
        {nullptr, "", ":0", Backend::X11},  // set but empty counts as unset
        {"x11", "wayland-1", ":0", Backend::X11},
        {"wayland", nullptr, ":0", Backend::Wayland},
        {"", "wayland-1", nullptr, Backend::Wayland},
        {nullptr, nullptr, nullptr, Backend::None},
        {nullptr, "", "", Backend::None},
        {"mir", "wayland-1", ":0", Backend::None},  // a name it does not know is not guessed at
    };
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_EQ(ChooseBackend(c.forced, c.wayland, c.display, problem), c.expected)
            << (c.forced ? c.forced : "-") << " " << (c.wayland ? c.wayland : "-") << " "
            << (c.display ? c.display : "-");
        EXPECT_EQ(problem.empty(), c.expected != Backend::None) << problem;
    }
}

}  // namespace
}  // namespace vantrel
