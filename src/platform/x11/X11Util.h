#pragma once

// Small helpers shared by the X11 backend's files.
#include <algorithm>
#include <cstdint>

#include "common/Failure.h"
#include "common/Numbers.h"
#include "platform/linux/Clock.h"

namespace vantrel::x11 {

using posix::NowMs;

// A length as X takes it: at least 1, at most what 16 signed bits hold.
inline std::uint16_t Extent(int pixels) {
    return static_cast<std::uint16_t>(std::clamp(pixels, 1, 32767));
}

inline int Pixels(float value) {
    return RoundToInt32(value);
}

}  // namespace vantrel::x11
