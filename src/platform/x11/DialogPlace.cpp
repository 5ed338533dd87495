#include "platform/x11/DialogPlace.h"

#include <algorithm>

namespace vantrel::x11 {
namespace {

bool Holds(const posix::PixelRect& area, PixelPoint point) {
    return !posix::IsEmpty(area) && point.x >= area.x && point.x - area.x < area.width &&
           point.y >= area.y && point.y - area.y < area.height;
}

// The offset that puts `length` at `share` of the free room in `room`, and
// at 0 when there is none.
int Offset(int room, int length, int share) {
    return std::max(room - length, 0) / share;
}

}  // namespace

PixelPoint DialogPlace(const std::vector<posix::PixelRect>& monitors, const posix::PixelRect& root,
                       std::optional<PixelPoint> pointer, int width, int height) {
    posix::PixelRect area = root;
    if (pointer) {
        const auto found =
            std::find_if(monitors.begin(), monitors.end(),
                         [&](const posix::PixelRect& m) { return Holds(m, *pointer); });
        if (found != monitors.end()) area = *found;
    }
    return {area.x + Offset(area.width, width, 2), area.y + Offset(area.height, height, 3)};
}

}  // namespace vantrel::x11
