#pragma once

// Failed comparisons of rectangles print them as WxH+X+Y.

#include <ostream>

#include "platform/linux/Raster.h"

namespace vantrel::posix {

inline std::ostream& operator<<(std::ostream& out, const PixelRect& r) {
    return out << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
}

}  // namespace vantrel::posix
