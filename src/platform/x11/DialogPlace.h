#pragma once

// Where the program's own dialog goes on a screen of several monitors. No X
// header here: the unit tests use it without a server.
#include <optional>
#include <vector>

#include "platform/linux/Raster.h"

namespace vantrel::x11 {

struct PixelPoint {
    int x = 0, y = 0;
};

// The top-left corner for a dialog of width × height: across the middle of
// the first monitor that holds the pointer and a third of the way down it.
// A dialog larger than that monitor keeps its top-left corner on it, so
// that its title and text stay in sight. Without such a monitor (none
// known, the pointer on none of them or on another screen) the root's
// whole area stands in for it.
PixelPoint DialogPlace(const std::vector<posix::PixelRect>& monitors, const posix::PixelRect& root,
                       std::optional<PixelPoint> pointer, int width, int height);

}  // namespace vantrel::x11
