#pragma once

// Small helpers shared by the X11 backend's files.
#include <time.h>

#include <algorithm>
#include <cstdint>

#include "common/Failure.h"
#include "common/Numbers.h"

namespace vantrel::x11 {

// Milliseconds of a clock that never jumps.
inline std::int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// A length as X takes it: at least 1, at most what 16 signed bits hold.
inline std::uint16_t Extent(int pixels) {
    return static_cast<std::uint16_t>(std::clamp(pixels, 1, 32767));
}

inline int Pixels(float value) {
    return RoundToInt32(value);
}

[[noreturn]] inline void ThrowInvalid() {
    throw Failure(FailureNumber::InvalidProcedureCall, "Invalid procedure call or argument");
}

}  // namespace vantrel::x11
