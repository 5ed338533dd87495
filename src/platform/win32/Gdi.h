#pragma once

#include <windows.h>

#include <cmath>

#include "platform/Platform.h"

namespace vantrel::win32 {

// A length of the core (single precision pixels) as whole pixels.
inline int Pixels(float value) {
    return static_cast<int>(std::lround(value));
}

inline COLORREF ToColorRef(const Color& color) {
    if (color.IsSystem) return GetSysColor(static_cast<int>(color.Value));
    return RGB((color.Value >> 16) & 0xFF, (color.Value >> 8) & 0xFF, color.Value & 0xFF);
}

}  // namespace vantrel::win32
