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

// Selects a pen, brush, font or bitmap into a device context for this scope
// and puts back whatever was selected before.
class ScopedSelection {
  public:
    ScopedSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~ScopedSelection() { SelectObject(dc_, previous_); }
    ScopedSelection(const ScopedSelection&) = delete;
    ScopedSelection& operator=(const ScopedSelection&) = delete;

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace vantrel::win32
