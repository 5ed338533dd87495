#pragma once

#include <windows.h>

#include <cstdint>

namespace vantrel::win32 {

// A persistent image: a memory device context holding a 32-bit top-down DIB
// section. The device context stays the same for the surface's whole life, so
// a handle given out once keeps working after the image has been resized.
class Surface {
  public:
    Surface() = default;
    ~Surface();
    Surface(const Surface&) = delete;
    Surface& operator=(const Surface&) = delete;

    // Makes the image width x height (either may be 0), keeping what the old one held where the
    // two overlap and filling the rest with `background`.
    void Resize(int width, int height, COLORREF background);
    void Release() noexcept;

    HDC Dc() const { return dc_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    const std::uint32_t* Bits() const { return bits_; }

  private:
    void EnsureDc();
    void DropBitmap() noexcept;

    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ originalBitmap_ = nullptr;
    std::uint32_t* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace vantrel::win32
