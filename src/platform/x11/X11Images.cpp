// Persistent images: pixmaps in the server. The screen is copied into one
// there, and only a crop ever comes back to the program.
#include <cstdlib>

#include "platform/ApiConstants.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11Util.h"

namespace vantrel::x11 {

void X11Platform::EnsureWindowImage(WindowState& state) {
    if (state.image != 0 && state.imageWidth == state.width && state.imageHeight == state.height) {
        return;
    }
    const xcb_pixmap_t image = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, screen_->root_depth, image, screen_->root, Extent(state.width),
                      Extent(state.height));
    const std::uint32_t fill[] = {PixelOf(state.design.BackColor)};
    xcb_change_gc(connection_, paintGc_, XCB_GC_FOREGROUND, fill);
    const xcb_rectangle_t all{0, 0, Extent(state.width), Extent(state.height)};
    xcb_poly_fill_rectangle(connection_, image, paintGc_, 1, &all);
    if (state.image != 0) {
        xcb_copy_area(connection_, state.image, image, copyGc_, 0, 0, 0, 0,
                      Extent(std::min(state.imageWidth, state.width)),
                      Extent(std::min(state.imageHeight, state.height)));
        xcb_free_pixmap(connection_, state.image);
    }
    state.image = image;
    state.imageWidth = state.width;
    state.imageHeight = state.height;
}

void X11Platform::EnsurePictureImage(ControlState& picture) {
    const int width = Pixels(picture.width);
    const int height = Pixels(picture.height);
    if (picture.image != 0 && picture.imageWidth == width && picture.imageHeight == height) return;
    if (picture.image != 0) xcb_free_pixmap(connection_, picture.image);
    picture.image = 0;
    picture.imageWidth = width;
    picture.imageHeight = height;
    if (width <= 0 || height <= 0) return;  // an empty picture has no pixmap
    picture.image = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, screen_->root_depth, picture.image, screen_->root, Extent(width),
                      Extent(height));
    const std::uint32_t fill[] = {PixelOf(picture.design.BackColor)};
    xcb_change_gc(connection_, paintGc_, XCB_GC_FOREGROUND, fill);
    const xcb_rectangle_t all{0, 0, Extent(width), Extent(height)};
    xcb_poly_fill_rectangle(connection_, picture.image, paintGc_, 1, &all);
}

Handle X11Platform::hDC(WindowId window) {
    WindowState& state = Loaded(window);
    if (!state.design.PersistentDrawing) ThrowInvalid();
    EnsureWindowImage(state);
    return static_cast<Handle>(state.image);
}

Handle X11Platform::hDC(ControlId picture) {
    ControlState& found = ControlOfKind(picture, ControlKind::PictureBox);
    EnsurePictureImage(found);
    return static_cast<Handle>(found.image);
}

// The copy stays inside the server; nothing of the screen comes to us.
bool X11Platform::BitBlt(Handle destination, int x, int y, int width, int height, Handle source,
                         int sourceX, int sourceY, std::uint32_t rop) {
    if (rop != api::SourceCopy || width <= 0 || height <= 0 || destination == 0 || source == 0) {
        return false;
    }
    WindowState* shown = nullptr;
    bool known = false;
    for (const auto& entry : windows_) {
        WindowState& state = *entry.second;
        if (state.window == 0) continue;
        if (state.image != 0 && static_cast<Handle>(state.image) == destination) {
            known = true;
            if (state.visible) shown = &state;
        }
        for (const ControlState& control : state.controls) {
            if (control.image != 0 && static_cast<Handle>(control.image) == destination) {
                known = true;
            }
        }
    }
    if (!known) return false;
    xcb_copy_area(
        connection_, static_cast<xcb_drawable_t>(source), static_cast<xcb_drawable_t>(destination),
        copyGc_, static_cast<std::int16_t>(sourceX), static_cast<std::int16_t>(sourceY),
        static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), Extent(width), Extent(height));
    if (shown != nullptr) Invalidate(*shown, {x, y, width, height});
    return true;
}

// Only the picture comes back from the server, as 0x00RRGGBB.
PixelView X11Platform::PersistentImage(ControlId picture) {
    ControlState& found = ControlOfKind(picture, ControlKind::PictureBox);
    EnsurePictureImage(found);
    found.pixels.clear();
    if (found.image == 0) return {0, 0, nullptr, 0};
    const int width = found.imageWidth;
    const int height = found.imageHeight;
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, found.image, 0, 0,
                                          Extent(width), Extent(height), ~0u),
                            nullptr);
    if (reply == nullptr) {
        throw Failure(FailureNumber::OutOfMemory, "Out of memory: the picture cannot be read");
    }
    const std::uint8_t* data = xcb_get_image_data(reply);
    const int length = xcb_get_image_data_length(reply);
    const int bytesPerPixel = height > 0 && width > 0 ? length / height / width : 0;
    const std::size_t stride = height > 0 ? static_cast<std::size_t>(length / height) : 0;
    const bool lsbFirst = xcb_get_setup(connection_)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    if (bytesPerPixel != 4 || visual_ == nullptr) {
        std::free(reply);
        throw Failure(FailureNumber::InternalError,
                      "Internal error: this display's pixel format is not supported");
    }
    found.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* line = data + stride * static_cast<std::size_t>(row);
        for (int column = 0; column < width; ++column) {
            const std::uint8_t* at = line + column * 4;
            const std::uint32_t value =
                lsbFirst
                    ? (at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24)
                    : (at[3] | at[2] << 8 | at[1] << 16 | static_cast<std::uint32_t>(at[0]) << 24);
            found.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(column)] = RgbOf(value);
        }
    }
    std::free(reply);
    return {width, height, found.pixels.data(), width};
}

}  // namespace vantrel::x11
