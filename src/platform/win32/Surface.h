#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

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
    // two overlap; the rest shows `background`.
    void Resize(int width, int height, COLORREF background);
    void Release() noexcept;

    // The background of a new area is painted only once something could see
    // it: a copy that covers it all makes painting it first wasted work (and,
    // for a full-screen image, megabytes of memory touched for nothing).
    // Before a copy that overwrites every pixel of `area`: the owed areas
    // inside it are taken off the list and returned. A copy that then fails
    // gives them back with Owe, which paints them.
    std::vector<RECT> TakeOwedInside(const RECT& area);
    void Owe(const std::vector<RECT>& areas);
    // Logically const: the image already shows its background; only the
    // pixels are late.
    void PaintBackground() const;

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
    mutable std::vector<RECT> unpainted_;  // areas that still owe their background
    COLORREF background_ = 0;
    int width_ = 0;
    int height_ = 0;
};

}  // namespace vantrel::win32
