#include <gtest/gtest.h>

#include "platform/linux/MessageLayout.h"

namespace vantrel::posix {
namespace {

// A text of n bytes is n × 10 pixels wide and 20 high; an empty text would be 0 × 0.
TextSize FixedWidthText(const std::string& line) {
    return {static_cast<int>(line.size()) * 10, line.empty() ? 0 : 20};
}

TEST(MessageLayout, EveryLineIncludingEmptyOnesTakesItsPlaceAboveTheButton) {
    const MessageLayout layout =
        LayOutMessage("first\n\nthird line", FixedWidthText, [](int pixels) { return pixels; });
    ASSERT_EQ(layout.lines, (std::vector<std::string>{"first", "", "third line"}));
    EXPECT_EQ(layout.lineHeight, 20);
    EXPECT_EQ(layout.LineTop(2), 16 + 40);
    EXPECT_EQ(layout.button.y, 2 * 16 + 60);  // below three lines, not two
    EXPECT_EQ(layout.height, layout.button.y + layout.button.height + 16);
    EXPECT_EQ(layout.width, 240);  // the narrowest a message gets
    EXPECT_EQ(layout.button.x + layout.button.width / 2, layout.width / 2);
}

TEST(MessageLayout, AWideLineWidensTheWindowAndEverythingScales) {
    const std::string wide(50, 'x');
    const MessageLayout layout =
        LayOutMessage(wide, FixedWidthText, [](int pixels) { return pixels * 2; });
    EXPECT_EQ(layout.padding, 32);
    EXPECT_EQ(layout.width, 500 + 2 * 32);  // wider than the narrowest, 480
    EXPECT_EQ(layout.button.width, 176);
    EXPECT_TRUE(layout.OnButton(layout.button.x, layout.button.y));
    EXPECT_FALSE(layout.OnButton(layout.button.x + layout.button.width, layout.button.y));
}

TEST(MessageLayout, TheKeysThatCloseIt) {
    for (const std::uint32_t key : {0xff0du, 0xff8du, 0xff1bu, 0x20u})
        EXPECT_TRUE(ClosesMessage(key));
    for (const std::uint32_t key : {0x61u, 0xff09u, 0u}) EXPECT_FALSE(ClosesMessage(key));
}

}  // namespace
}  // namespace vantrel::posix
