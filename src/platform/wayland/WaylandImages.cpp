// Persistent images and the desktop: pixel buffers of the program's own,
// copied by BitBlt, read back by the export.
#include <algorithm>
#include <cstring>

#include "common/Numbers.h"
#include "platform/ApiConstants.h"
#include "platform/wayland/WaylandPlatform.h"

namespace vantrel::wayland {
namespace {

// The contract's device contexts are, here, numbers that name the pixels
// behind them: the frozen desktop picture, a window's image (the overlay's
// shares the desktop picture), or a picture box's image. They are turned
// into those pixels in one place, ImageOfHandle.
constexpr Handle kDesktopWindow = 1;
constexpr Handle kDesktopPictureHandle = 2;
constexpr Handle kWindowImageHandleBase = 0x10000;
constexpr Handle kPictureBoxImageHandleBase = 0x1000000;
constexpr Handle kSlotsPerWindow = 0x100;

}  // namespace

// Nothing is made for an image until something is drawn on it: the
// overlay's comes whole from the desktop, so a fill first would be wasted.
void WaylandPlatform::EnsureWindowImage(WindowState& state) {
    const int width = std::max(state.width, 0);
    const int height = std::max(state.height, 0);
    if (state.imageWidth == width && state.imageHeight == height) return;
    if (state.image.empty() && !state.frozen) {
        state.imageWidth = width;
        state.imageHeight = height;
        return;
    }
    MakeImagePlain(state);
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

// The image in pixels of its own, to be drawn on: read out of the frozen
// desktop, or its back colour where nothing was drawn yet.
void WaylandPlatform::MakeImagePlain(WindowState& state) {
    const std::size_t count =
        static_cast<std::size_t>(state.imageWidth) * static_cast<std::size_t>(state.imageHeight);
    if (state.frozen) {
        state.image.resize(count);
        for (int y = 0; y < state.imageHeight; ++y) {
            state.frozen->ReadRow(
                y + state.frozenY, state.frozenX, state.imageWidth,
                state.image.data() +
                    static_cast<std::size_t>(y) * static_cast<std::size_t>(state.imageWidth));
        }
        state.frozen.reset();
    } else if (state.image.size() != count) {
        state.image.assign(count, posix::DesignRgb(state.design.BackColor));
    }
}

// A picture box of a new size starts blank, in its back colour, and is made
// when first drawn on: the crop that comes next may need no pixels at all.
void WaylandPlatform::EnsurePictureImage(ControlState& picture) {
    const int width = std::max(RoundToInt32(picture.width), 0);
    const int height = std::max(RoundToInt32(picture.height), 0);
    if (picture.imageWidth == width && picture.imageHeight == height) return;
    picture.image.clear();
    picture.view.reset();
    picture.imageWidth = width;
    picture.imageHeight = height;
}

// The picture box's image in pixels of its own, to be drawn on.
void WaylandPlatform::MakePicturePlain(ControlState& picture) {
    const std::size_t count = static_cast<std::size_t>(picture.imageWidth) *
                              static_cast<std::size_t>(picture.imageHeight);
    if (picture.view) {
        picture.image.resize(count);
        for (int y = 0; y < picture.imageHeight; ++y) {
            const std::uint32_t* row =
                picture.view->pixels + static_cast<std::ptrdiff_t>(y) * picture.view->stride;
            std::uint32_t* to =
                picture.image.data() + static_cast<std::size_t>(y) * picture.imageWidth;
            for (int x = 0; x < picture.imageWidth; ++x) to[x] = row[x] & 0xFFFFFFu;
        }
        picture.view.reset();
    } else if (picture.image.size() != count) {
        picture.image.assign(count, posix::DesignRgb(picture.design.BackColor));
    }
}

Handle WaylandPlatform::hDC(WindowId window) {
    WindowState& state = windows_.Loaded(window);
    if (!state.design.PersistentDrawing) {
        throw Failure(FailureNumber::InvalidProcedureCall, "Invalid procedure call or argument");
    }
    EnsureWindowImage(state);
    return kWindowImageHandleBase + window;
}

Handle WaylandPlatform::hDC(ControlId picture) {
    EnsurePictureImage(windows_.ControlOfKind(picture, ControlKind::PictureBox));
    return kPictureBoxImageHandleBase + picture.Window * kSlotsPerWindow + picture.Slot;
}

PixelView WaylandPlatform::PersistentImage(ControlId picture) {
    ControlState& found = windows_.ControlOfKind(picture, ControlKind::PictureBox);
    EnsurePictureImage(found);
    if (found.view) {
        return {found.imageWidth, found.imageHeight, found.view->pixels, found.view->stride};
    }
    MakePicturePlain(found);
    if (found.image.empty()) return {0, 0, nullptr, 0};
    return {found.imageWidth, found.imageHeight, found.image.data(), found.imageWidth};
}

WindowState* WaylandPlatform::WindowOfImageHandle(Handle dc) {
    if (dc < kWindowImageHandleBase || dc >= kPictureBoxImageHandleBase) return nullptr;
    const auto window = static_cast<WindowId>(dc - kWindowImageHandleBase);
    return IsLoaded(window) ? &windows_.Loaded(window) : nullptr;
}

ControlState* WaylandPlatform::PictureBoxOfImageHandle(Handle dc) {
    if (dc < kPictureBoxImageHandleBase) return nullptr;
    const auto window = static_cast<WindowId>((dc - kPictureBoxImageHandleBase) / kSlotsPerWindow);
    const auto slot = static_cast<std::size_t>((dc - kPictureBoxImageHandleBase) % kSlotsPerWindow);
    if (!IsLoaded(window)) return nullptr;
    WindowState& state = windows_.Loaded(window);
    if (slot >= state.controls.size()) return nullptr;
    ControlState& picture = state.controls[slot];
    return picture.design.Kind == ControlKind::PictureBox ? &picture : nullptr;
}

// The pixels behind a device context, if it names one of ours. An image
// that is to be drawn on gets pixels of its own first.
std::optional<WaylandPlatform::ImageRef> WaylandPlatform::ImageOfHandle(Handle dc,
                                                                        bool forWriting) {
    ImageRef image;
    if (dc == kDesktopPictureHandle) {
        if (!desktop_ || forWriting) return std::nullopt;
        image.picture = desktop_.get();
        image.width = desktop_->layout.Width();
        image.height = desktop_->layout.Height();
        return image;
    }
    if (ControlState* picture = PictureBoxOfImageHandle(dc)) {
        image.width = picture->imageWidth;
        image.height = picture->imageHeight;
        if (picture->view && !forWriting) {
            image.pixels = picture->view->pixels;
            image.stride = picture->view->stride;
            return image;
        }
        MakePicturePlain(*picture);
        if (picture->image.empty()) return std::nullopt;
        image.writable = picture->image.data();
        image.pixels = image.writable;
        image.stride = picture->imageWidth;
        return image;
    }
    WindowState* state = WindowOfImageHandle(dc);
    if (state == nullptr || state->imageWidth <= 0 || state->imageHeight <= 0) return std::nullopt;
    image.width = state->imageWidth;
    image.height = state->imageHeight;
    image.shownIn = state->visible ? state : nullptr;
    if (state->frozen && !forWriting) {
        image.picture = state->frozen.get();
        image.pictureX = state->frozenX;
        image.pictureY = state->frozenY;
        return image;
    }
    MakeImagePlain(*state);
    image.writable = state->image.data();
    image.pixels = image.writable;
    image.stride = state->imageWidth;
    return image;
}

// A copy of a part of the frozen picture over the whole of a picture box's
// image, where that part lies as it is in one output's sheet, makes the
// image that part itself.
bool WaylandPlatform::AdoptView(ControlState& picture, int x, int y, int width, int height,
                                const ImageRef& from, int sourceX, int sourceY) {
    if (from.picture == nullptr || x > 0 || y > 0 || x + width < picture.imageWidth ||
        y + height < picture.imageHeight) {
        return false;
    }
    const int left = sourceX - x, top = sourceY - y;
    if (left < 0 || top < 0 || left + picture.imageWidth > from.width ||
        top + picture.imageHeight > from.height) {
        return false;
    }
    std::optional<PictureView> view = from.picture->ViewOf(
        {from.pictureX + left, from.pictureY + top, picture.imageWidth, picture.imageHeight});
    if (!view) return false;
    picture.view = std::move(view);
    picture.image.clear();
    picture.image.shrink_to_fit();
    return true;
}

// A copy of the frozen desktop over the whole of a window's image makes the
// desktop that image, shared: nothing is copied.
bool WaylandPlatform::Adopt(WindowState& window, int x, int y, int width, int height, int sourceX,
                            int sourceY) {
    const std::shared_ptr<DesktopPicture> desktop = desktop_;
    if (!desktop || x > 0 || y > 0 || x + width < window.imageWidth ||
        y + height < window.imageHeight) {
        return false;
    }
    const int pictureX = sourceX - x, pictureY = sourceY - y;
    if (pictureX < 0 || pictureY < 0 || pictureX + window.imageWidth > desktop->layout.Width() ||
        pictureY + window.imageHeight > desktop->layout.Height()) {
        return false;
    }
    window.image.clear();
    window.image.shrink_to_fit();
    window.frozen = desktop;
    window.frozenX = pictureX;
    window.frozenY = pictureY;
    if (window.visible) ReshowOverlay(window);
    return true;
}

// A block copy, cut to both pictures.
bool WaylandPlatform::BitBlt(Handle destination, int x, int y, int width, int height, Handle source,
                             int sourceX, int sourceY, std::uint32_t rop) {
    if (rop != api::SourceCopy || width <= 0 || height <= 0) return false;
    if (source == kDesktopPictureHandle) {
        WindowState* window = WindowOfImageHandle(destination);
        if (window != nullptr && window->overlay &&
            Adopt(*window, x, y, width, height, sourceX, sourceY)) {
            return true;
        }
    }
    // Within one image the pixels must be its own first, or they would go
    // from under the copy.
    std::optional<ImageRef> from = ImageOfHandle(source, source == destination);
    if (!from) return false;
    ControlState* picture = PictureBoxOfImageHandle(destination);
    if (picture != nullptr && !picture->visible && source != destination &&
        AdoptView(*picture, x, y, width, height, *from, sourceX, sourceY)) {
        return true;
    }
    const std::optional<ImageRef> to = ImageOfHandle(destination, true);
    if (!to) return false;
    // Cut the block where it leaves either picture.
    int left = 0, top = 0, right = width, bottom = height;
    left = std::max({left, -x, -sourceX});
    top = std::max({top, -y, -sourceY});
    right = std::min({right, to->width - x, from->width - sourceX});
    bottom = std::min({bottom, to->height - y, from->height - sourceY});
    for (int row = top; row < bottom; ++row) {
        std::uint32_t* into =
            to->writable + static_cast<std::ptrdiff_t>(y + row) * to->stride + x + left;
        if (from->picture != nullptr) {
            from->picture->ReadRow(from->pictureY + sourceY + row, from->pictureX + sourceX + left,
                                   right - left, into);
            continue;
        }
        std::memmove(into,
                     from->pixels + static_cast<std::ptrdiff_t>(sourceY + row) * from->stride +
                         sourceX + left,
                     static_cast<std::size_t>(right - left) * sizeof(std::uint32_t));
    }
    if (to->shownIn != nullptr && right > left && bottom > top) {
        if (to->shownIn->overlay) {
            ReshowOverlay(*to->shownIn);
        } else {
            Invalidate(*to->shownIn, {x + left, y + top, right - left, bottom - top});
        }
    }
    return true;
}

Handle WaylandPlatform::GetDesktopWindow() {
    return kDesktopWindow;
}

// The desktop is read here, once: every output through the capture source.
// While the compositor copies, the fonts of the text that the overlay shows
// from its first frame on are loaded.
Handle WaylandPlatform::GetDC(Handle window) {
    if (window == kDesktopWindow) {
        desktop_ =
            std::make_shared<DesktopPicture>(capture_->Capture([this] { MeasureWaitingLabels(); }));
        layout_ = desktop_->layout;
        return kDesktopPictureHandle;
    }
    const WindowState* state = ByHandle(window);
    return state != nullptr ? kWindowImageHandleBase + state->id : 0;
}

int WaylandPlatform::ReleaseDC(Handle window, Handle dc) noexcept {
    if (window == kDesktopWindow && dc == kDesktopPictureHandle) {
        desktop_.reset();  // the overlay's image shares what it needs of it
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
