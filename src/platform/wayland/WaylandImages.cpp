// Persistent images and the desktop: pixel buffers of the program's own,
// copied by BitBlt, read back by the export.
#include <algorithm>
#include <cstring>

#include "common/Numbers.h"
#include "platform/ApiConstants.h"
#include "platform/wayland/WaylandPlatform.h"

namespace vantrel::wayland {
namespace {

// Device contexts are numbers that say what they draw on.
constexpr Handle kDesktopWindow = 1;
constexpr Handle kDesktopDC = 2;
constexpr Handle kWindowDCBase = 0x10000;
constexpr Handle kPictureDCBase = 0x1000000;
constexpr Handle kSlotsPerWindow = 0x100;

}  // namespace

void WaylandPlatform::EnsureWindowImage(WindowState& state) {
    if (!state.image.empty() && state.imageWidth == state.width &&
        state.imageHeight == state.height) {
        return;
    }
    const int width = std::max(state.width, 0);
    const int height = std::max(state.height, 0);
    std::vector<std::uint32_t> image(
        static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
        posix::DesignRgb(state.design.BackColor));
    // What was drawn before stays where it was.
    const int keepWidth = std::min(width, state.imageWidth);
    for (int y = 0; y < std::min(height, state.imageHeight); ++y) {
        std::memcpy(image.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                    state.image.data() +
                        static_cast<std::size_t>(y) * static_cast<std::size_t>(state.imageWidth),
                    static_cast<std::size_t>(keepWidth) * sizeof(std::uint32_t));
    }
    state.image = std::move(image);
    state.imageWidth = width;
    state.imageHeight = height;
}

void WaylandPlatform::EnsurePictureImage(ControlState& picture) {
    const int width = std::max(RoundToInt32(picture.width), 0);
    const int height = std::max(RoundToInt32(picture.height), 0);
    if (picture.imageWidth == width && picture.imageHeight == height &&
        picture.image.size() ==
            static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return;
    }
    picture.image.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                         posix::DesignRgb(picture.design.BackColor));
    picture.imageWidth = width;
    picture.imageHeight = height;
}

Handle WaylandPlatform::hDC(WindowId window) {
    WindowState& state = windows_.Loaded(window);
    if (!state.design.PersistentDrawing) {
        throw Failure(FailureNumber::InvalidProcedureCall, "Invalid procedure call or argument");
    }
    EnsureWindowImage(state);
    return kWindowDCBase + window;
}

Handle WaylandPlatform::hDC(ControlId picture) {
    EnsurePictureImage(windows_.ControlOfKind(picture, ControlKind::PictureBox));
    return kPictureDCBase + picture.Window * kSlotsPerWindow + picture.Slot;
}

PixelView WaylandPlatform::PersistentImage(ControlId picture) {
    ControlState& found = windows_.ControlOfKind(picture, ControlKind::PictureBox);
    EnsurePictureImage(found);
    if (found.image.empty()) return {0, 0, nullptr, 0};
    return {found.imageWidth, found.imageHeight, found.image.data(), found.imageWidth};
}

// The pixels behind a device context, if it names one of ours.
std::optional<WaylandPlatform::ImageRef> WaylandPlatform::ImageOf(Handle dc) {
    if (dc == kDesktopDC) {
        if (!desktop_) return std::nullopt;
        return ImageRef{desktop_->pixels.data(), desktop_->layout.Width(),
                        desktop_->layout.Height(), nullptr};
    }
    if (dc >= kPictureDCBase) {
        const auto window = static_cast<WindowId>((dc - kPictureDCBase) / kSlotsPerWindow);
        const auto slot = static_cast<int>((dc - kPictureDCBase) % kSlotsPerWindow);
        if (!IsLoaded(window)) return std::nullopt;
        WindowState& state = windows_.Loaded(window);
        if (slot >= static_cast<int>(state.controls.size())) return std::nullopt;
        ControlState& picture = state.controls[static_cast<std::size_t>(slot)];
        if (picture.design.Kind != ControlKind::PictureBox || picture.image.empty()) {
            return std::nullopt;
        }
        return ImageRef{picture.image.data(), picture.imageWidth, picture.imageHeight, nullptr};
    }
    if (dc >= kWindowDCBase) {
        const auto window = static_cast<WindowId>(dc - kWindowDCBase);
        if (!IsLoaded(window)) return std::nullopt;
        WindowState& state = windows_.Loaded(window);
        if (state.image.empty()) return std::nullopt;
        return ImageRef{state.image.data(), state.imageWidth, state.imageHeight,
                        state.visible ? &state : nullptr};
    }
    return std::nullopt;
}

// A block copy, cut to both pictures.
bool WaylandPlatform::BitBlt(Handle destination, int x, int y, int width, int height, Handle source,
                             int sourceX, int sourceY, std::uint32_t rop) {
    if (rop != api::SourceCopy || width <= 0 || height <= 0) return false;
    const std::optional<ImageRef> to = ImageOf(destination);
    const std::optional<ImageRef> from = ImageOf(source);
    if (!to || !from) return false;
    // Cut the block where it leaves either picture.
    int left = 0, top = 0, right = width, bottom = height;
    left = std::max({left, -x, -sourceX});
    top = std::max({top, -y, -sourceY});
    right = std::min({right, to->width - x, from->width - sourceX});
    bottom = std::min({bottom, to->height - y, from->height - sourceY});
    for (int row = top; row < bottom; ++row) {
        std::memmove(to->pixels + static_cast<std::ptrdiff_t>(y + row) * to->width + x + left,
                     from->pixels + static_cast<std::ptrdiff_t>(sourceY + row) * from->width +
                         sourceX + left,
                     static_cast<std::size_t>(right - left) * sizeof(std::uint32_t));
    }
    if (to->shownIn != nullptr && right > left && bottom > top) {
        Invalidate(*to->shownIn, {x + left, y + top, right - left, bottom - top});
    }
    return true;
}

Handle WaylandPlatform::GetDesktopWindow() {
    return kDesktopWindow;
}

// The desktop is read here, once: every output through the capture source.
Handle WaylandPlatform::GetDC(Handle window) {
    if (window == kDesktopWindow) {
        desktop_ = capture_->Capture();
        layout_ = desktop_->layout;
        return kDesktopDC;
    }
    const WindowState* state = ByHandle(window);
    return state != nullptr ? kWindowDCBase + state->id : 0;
}

int WaylandPlatform::ReleaseDC(Handle window, Handle dc) noexcept {
    if (window == kDesktopWindow && dc == kDesktopDC) {
        desktop_.reset();  // its pixels live on in the overlay's picture
        return 1;
    }
    return dc != 0 ? 1 : 0;
}

bool WaylandPlatform::GetWindowRect(Handle window, RECT32& rect) {
    if (window == kDesktopWindow) {
        rect = {0, 0, layout_.Width(), layout_.Height()};
        return true;
    }
    const WindowState* state = ByHandle(window);
    if (state == nullptr) return false;
    rect = {state->left, state->top, state->left + state->width, state->top + state->height};
    return true;
}

}  // namespace vantrel::wayland
