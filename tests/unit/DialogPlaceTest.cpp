// Where the program's own dialog goes among the monitors of an X screen.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "platform/x11/DialogPlace.h"

namespace vantrel::x11 {
namespace {

using posix::PixelRect;

// One placement: the monitors and the root rectangle, the pointer (absent when it is on another
// screen), the dialog size, and the top-left corner expected.
struct PlaceCase {
    const char* name;
    std::vector<PixelRect> monitors;
    PixelRect root;
    std::optional<PixelPoint> pointer;
    int width, height;
    PixelPoint expected;
};

// Two 960 × 1080 monitors side by side on a 1920 × 1080 root.
const std::vector<PixelRect> kSideBySide{{0, 0, 960, 1080}, {960, 0, 960, 1080}};
const PixelRect kWideRoot{0, 0, 1920, 1080};

// A dialog is centred across and placed a third of the way down. On a 960 × 1080 monitor, a 300 ×
// 120 dialog goes to ((960 − 300) / 2, (1080 − 120) / 3) = (330, 320), offset by the monitor's
// origin, which gives 1290 on the right monitor. For the 1280 × 1024 monitor at (1920, 300) it
// gives 2410 and 300 + 301 = 601, the third rounded down. Columns 959 and 960 fall on different
// monitors, and a negative offset is clamped to the monitor's corner.
TEST(DialogPlace, CentresOnTheMonitorThatHoldsThePointer) {
    const PlaceCase cases[] = {
        {"pointer on the left monitor",
         kSideBySide,
         kWideRoot,
         PixelPoint{100, 100},
         300,
         120,
         {330, 320}},
        {"pointer on the right monitor",
         kSideBySide,
         kWideRoot,
         PixelPoint{1500, 900},
         300,
         120,
         {1290, 320}},
        {"last column of the left monitor",
         kSideBySide,
         kWideRoot,
         PixelPoint{959, 0},
         300,
         120,
         {330, 320}},
        {"first column of the right monitor",
         kSideBySide,
         kWideRoot,
         PixelPoint{960, 1079},
         300,
         120,
         {1290, 320}},
        {"a monitor away from the origin, beside a taller one",
         {{0, 0, 1920, 1200}, {1920, 300, 1280, 1024}},
         {0, 0, 3200, 1324},
         PixelPoint{3199, 1323},
         300,
         120,
         {2410, 601}},
        {"a dialog larger than its monitor keeps its top-left corner on it",
         {{0, 0, 1920, 1080}, {1920, 0, 640, 480}},
         {0, 0, 2560, 1080},
         PixelPoint{2000, 10},
         800,
         600,
         {1920, 0}},
        {"a dialog only wider than its monitor is still a third of the way down",
         kSideBySide,
         kWideRoot,
         PixelPoint{1000, 10},
         1000,
         120,
         {960, 320}},
    };
    // x and y are compared separately, so a failure names the axis as well as the case.
    for (const PlaceCase& c : cases) {
        const PixelPoint place = DialogPlace(c.monitors, c.root, c.pointer, c.width, c.height);
        EXPECT_EQ(place.x, c.expected.x) << c.name;
        EXPECT_EQ(place.y, c.expected.y) << c.name;
    }
}

// Without a monitor for the pointer, the root is centred on instead: 300 × 120 on 1920 × 1080
// lands at (810, 320). A pointer at 1600, off the only 1280-wide monitor, uses the 2000 × 1024
// root and gives (850, 301). A zero-size monitor holds no point, not even its own origin.
TEST(DialogPlace, FallsBackToTheRootWithoutAMonitorForThePointer) {
    const PlaceCase cases[] = {
        {"no monitor listed (no RandR)",
         {},
         kWideRoot,
         PixelPoint{1500, 900},
         300,
         120,
         {810, 320}},
        {"the pointer on another screen",
         kSideBySide,
         kWideRoot,
         std::nullopt,
         300,
         120,
         {810, 320}},
        {"the pointer in a part of the root no monitor shows",
         {{0, 0, 1280, 1024}},
         {0, 0, 2000, 1024},
         PixelPoint{1600, 100},
         300,
         120,
         {850, 301}},
        {"an empty monitor holds nothing",
         {{0, 0, 0, 0}, {100, 0, 960, 1080}},
         kWideRoot,
         PixelPoint{0, 0},
         300,
         120,
         {810, 320}},
        {"a dialog larger than the root keeps its top-left corner on it",
         {},
         {0, 0, 640, 480},
         std::nullopt,
         800,
         600,
         {0, 0}},
    };
    // x and y are compared separately, as above.
    for (const PlaceCase& c : cases) {
        const PixelPoint place = DialogPlace(c.monitors, c.root, c.pointer, c.width, c.height);
        EXPECT_EQ(place.x, c.expected.x) << c.name;
        EXPECT_EQ(place.y, c.expected.y) << c.name;
    }
}

}  // namespace
}  // namespace vantrel::x11
