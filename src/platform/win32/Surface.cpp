/*
 * Keeps an image in a memory device context that lives as long as the Surface, and swaps only the
 * DIB section selected into it when the size changes. Resize copies the overlap from the old
 * bitmap and records the newly exposed parts in unpainted_ instead of filling them. Those owed
 * areas are filled by PaintBackground, taken away by TakeOwedInside before a copy that covers
 * them, or put back and filled at once by Owe. The bitmap first found in the device context is
 * kept so that it can be selected back before an owned bitmap is deleted.
 */
#include "platform/win32/Surface.h"

#include <algorithm>

#include "common/Failure.h"
#include "platform/win32/Gdi.h"

namespace vantrel::win32 {
namespace {

// The section has 32 bits per pixel and no palette; CreateDIBSection stores in *bits a pointer to
// its pixel rows, which stays valid until the bitmap is deleted.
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

void Fill(HDC dc, const RECT& area, COLORREF colour) {
    const HBRUSH brush = CreateSolidBrush(colour);
    FillRect(dc, &area, brush);
    DeleteObject(brush);
}

// Edges count as inside, so an area equal to outer is contained.
bool Contains(const RECT& outer, const RECT& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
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

// The original bitmap goes back into the context first because a bitmap that is still selected
// into a device context cannot be deleted.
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
    // A same-size call keeps both the pixels and the earlier background colour.
    if (bitmap_ != nullptr && width == width_ && height == height_) return;
    void* bits = nullptr;
    const HBITMAP bitmap = CreateTopDownDib(dc_, width, height, &bits);
    if (bitmap == nullptr) throw Failure(FailureNumber::InvalidProcedureCall, "Out of memory");
    // Example: 100x50 grown to 150x40 keeps 100x40 and owes {100,0,150,40}; 100x50 changed to
    // 80x70 keeps 80x50 and owes {0,50,80,70}; with no old bitmap nothing is kept and the one owed
    // area is the whole image.
    const int keptWidth = bitmap_ != nullptr ? std::min(width, width_) : 0;
    const int keptHeight = bitmap_ != nullptr ? std::min(height, height_) : 0;
    if (keptWidth > 0 && keptHeight > 0) {
        PaintBackground();  // what is kept must be complete
        const HDC scratch = CreateCompatibleDC(nullptr);
        {
            const ScopedSelection target(scratch, bitmap);
            BitBlt(scratch, 0, 0, keptWidth, keptHeight, dc_, 0, 0, SRCCOPY);
        }
        DeleteDC(scratch);
    }
    unpainted_.clear();
    background_ = background;
    if (keptWidth < width) unpainted_.push_back({keptWidth, 0, width, height});
    if (keptHeight < height && keptWidth > 0)
        unpainted_.push_back({0, keptHeight, keptWidth, height});

    // The new bitmap is selected before the old one is deleted, because the old one cannot be
    // deleted while it is still selected.
    const HGDIOBJ previous = SelectObject(dc_, bitmap);
    if (originalBitmap_ == nullptr) originalBitmap_ = previous;
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    bitmap_ = bitmap;
    bits_ = static_cast<std::uint32_t*>(bits);
    width_ = width;
    height_ = height;
}

std::vector<RECT> Surface::TakeOwedInside(const RECT& area) {
    std::vector<RECT> taken;
    std::erase_if(unpainted_, [&](const RECT& owed) {
        if (!Contains(area, owed)) return false;
        taken.push_back(owed);
        return true;
    });
    return taken;
}

void Surface::Owe(const std::vector<RECT>& areas) {
    unpainted_.insert(unpainted_.end(), areas.begin(), areas.end());
    PaintBackground();
}

void Surface::PaintBackground() const {
    for (const RECT& owed : unpainted_) Fill(dc_, owed, background_);
    unpainted_.clear();
}

void Surface::Release() noexcept {
    unpainted_.clear();
    DropBitmap();
    if (dc_ != nullptr) DeleteDC(dc_);
    dc_ = nullptr;
    originalBitmap_ = nullptr;
    width_ = 0;
    height_ = 0;
}

}  // namespace vantrel::win32
