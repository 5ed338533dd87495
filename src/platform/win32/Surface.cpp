#include "platform/win32/Surface.h"

#include <algorithm>

#include "common/Failure.h"
#include "platform/win32/Gdi.h"

namespace vantrel::win32 {
namespace {

HBITMAP CreateTopDownDib(HDC dc, int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // negative: the first row is the top one
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return CreateDIBSection(dc, &info, DIB_RGB_COLORS, bits, nullptr, 0);
}

void Fill(HDC dc, int width, int height, COLORREF colour) {
    const HBRUSH brush = CreateSolidBrush(colour);
    const RECT all{0, 0, width, height};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
}

}  // namespace

Surface::~Surface() {
    Release();
}

void Surface::EnsureDc() {
    if (dc_ != nullptr) return;
    dc_ = CreateCompatibleDC(nullptr);
    if (dc_ == nullptr) throw Failure(FailureNumber::InvalidProcedureCall, "Out of memory");
}

void Surface::DropBitmap() noexcept {
    if (dc_ != nullptr && originalBitmap_ != nullptr) SelectObject(dc_, originalBitmap_);
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    bitmap_ = nullptr;
    bits_ = nullptr;
}

void Surface::Resize(int width, int height, COLORREF background) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    EnsureDc();
    if (width == 0 || height == 0) {
        // An empty image has no pixels; the device context stays valid.
        DropBitmap();
        width_ = width;
        height_ = height;
        return;
    }
    if (bitmap_ != nullptr && width == width_ && height == height_) return;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateTopDownDib(dc_, width, height, &bits);
    if (bitmap == nullptr) throw Failure(FailureNumber::InvalidProcedureCall, "Out of memory");
    const HDC scratch = CreateCompatibleDC(nullptr);
    {
        const ScopedSelection target(scratch, bitmap);
        Fill(scratch, width, height, background);
        if (bitmap_ != nullptr) BitBlt(scratch, 0, 0, width_, height_, dc_, 0, 0, SRCCOPY);
    }
    DeleteDC(scratch);

    const HGDIOBJ previous = SelectObject(dc_, bitmap);
    if (originalBitmap_ == nullptr) originalBitmap_ = previous;
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    bitmap_ = bitmap;
    bits_ = static_cast<std::uint32_t*>(bits);
    width_ = width;
    height_ = height;
}

void Surface::Release() noexcept {
    DropBitmap();
    if (dc_ != nullptr) DeleteDC(dc_);
    dc_ = nullptr;
    originalBitmap_ = nullptr;
    width_ = 0;
    height_ = 0;
}

}  // namespace vantrel::win32
