// Persistent images: pixmaps in the server. The screen is copied into one
// there, and only a crop ever comes back to the program.
#include <cstdlib>

#include "platform/ApiConstants.h"
#include "platform/linux/PixelFormat.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11Util.h"

namespace vantrel::x11 {

// Keeps a window's pixmap as long as its size matches. When the size changes, a new one is made at
// the root's depth and filled with the back colour. The old picture's overlap is copied into its
// top-left corner.
void X11Platform::EnsureWindowImage(WindowState& state) {
    if (state.image != 0 && state.imageWidth == state.width && state.imageHeight == state.height) {
        return;
    }
    // This throws on a display whose pixels cannot be read, before any pixmap is made or the state
    // changes.
    ReadablePixelLayout();  // a picture that could never be saved is not taken
    const xcb_pixmap_t image = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, screen_->root_depth, image, screen_->root, Extent(state.width),
                      Extent(state.height));
    // A new pixmap's contents are undefined in X, so it is filled first. Any area the old picture
    // does not cover then shows the back colour.
    const std::uint32_t fill[] = {PixelOf(state.design.BackColor)};
    xcb_change_gc(connection_, paintGc_, XCB_GC_FOREGROUND, fill);
    const xcb_rectangle_t all{0, 0, Extent(state.width), Extent(state.height)};
    xcb_poly_fill_rectangle(connection_, image, paintGc_, 1, &all);
    if (state.image != 0) {
        // Only the overlap is copied: going from 400×300 to 500×200 keeps the top-left 400×200.
        xcb_copy_area(connection_, state.image, image, copyGc_, 0, 0, 0, 0,
                      Extent(std::min(state.imageWidth, state.width)),
                      Extent(std::min(state.imageHeight, state.height)));
        xcb_free_pixmap(connection_, state.image);
    }
    // Storing the size makes the next call with the same size return at once.
    state.image = image;
    state.imageWidth = state.width;
    state.imageHeight = state.height;
}

// Unlike a window's image, a picture's old content is dropped on any resize.
void X11Platform::EnsurePictureImage(ControlState& picture) {
    const int width = Pixels(picture.width);
    const int height = Pixels(picture.height);
    if (picture.image != 0 && picture.imageWidth == width && picture.imageHeight == height) return;
    if (picture.image != 0) xcb_free_pixmap(connection_, picture.image);
    picture.image = 0;
    picture.imageWidth = width;
    picture.imageHeight = height;
    // The new size is recorded even when empty. With no pixmap the first test never passes, so
    // each call ends here again.
    if (width <= 0 || height <= 0) return;  // an empty picture has no pixmap
    picture.image = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, screen_->root_depth, picture.image, screen_->root, Extent(width),
                      Extent(height));
    const std::uint32_t fill[] = {PixelOf(picture.design.BackColor)};
    xcb_change_gc(connection_, paintGc_, XCB_GC_FOREGROUND, fill);
    const xcb_rectangle_t all{0, 0, Extent(width), Extent(height)};
    xcb_poly_fill_rectangle(connection_, picture.image, paintGc_, 1, &all);
}

// Only a window with PersistentDrawing set has an image to hand out. The handle is the pixmap id,
// which is replaced whenever the window's size changes.
Handle X11Platform::hDC(WindowId window) {
    WindowState& state = windows_.Loaded(window);
    if (!state.design.PersistentDrawing) posix::ThrowInvalidCall();
    EnsureWindowImage(state);
    return static_cast<Handle>(state.image);
}

// This returns 0 for a picture of zero width or height.
Handle X11Platform::hDC(ControlId picture) {
    ControlState& found = windows_.ControlOfKind(picture, ControlKind::PictureBox);
    EnsurePictureImage(found);
    return static_cast<Handle>(found.image);
}

// The copy stays inside the server; nothing of the screen comes to us.
bool X11Platform::BitBlt(Handle destination, int x, int y, int width, int height, Handle source,
                         int sourceX, int sourceY, std::uint32_t rop) {
    // Only a plain source copy is done. Anything else, an empty size or a zero handle returns
    // false without a request.
    if (rop != api::SourceCopy || width <= 0 || height <= 0 || destination == 0 || source == 0) {
        return false;
    }
    WindowState* shown = nullptr;
    bool known = false;
    // The destination must be the current pixmap of a created window or of one of its controls. A
    // handle from before a resize no longer matches.
    for (const auto& entry : windows_) {
        WindowState& state = *entry.second;
        if (state.window == 0) continue;
        if (state.image != 0 && static_cast<Handle>(state.image) == destination) {
            known = true;
            // Only a visible window's image is on screen, so only then does the copied area need
            // painting again.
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
    // Notes the area as dirty, so the next PaintPending copies it from the image onto the window.
    if (shown != nullptr) Invalidate(*shown, {x, y, width, height});
    return true;
}

// Only the picture comes back from the server, as 0x00RRGGBB.
PixelView X11Platform::PersistentImage(ControlId picture) {
    ControlState& found = windows_.ControlOfKind(picture, ControlKind::PictureBox);
    EnsurePictureImage(found);
    // The returned view points into found.pixels. It stays valid only until the next call replaces
    // them.
    found.pixels.clear();
    if (found.image == 0) return {0, 0, nullptr, 0};
    const posix::PixelLayout layout = ReadablePixelLayout();
    const int width = found.imageWidth;
    const int height = found.imageHeight;
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, found.image, 0, 0,
                                          Extent(width), Extent(height), ~0u),
                            nullptr);
    // No error pointer is given, so a failed request leaves only a null reply, which is reported
    // as lack of memory.
    if (reply == nullptr) {
        throw Failure(FailureNumber::OutOfMemory, "Out of memory: the picture cannot be read");
    }
    const auto length = static_cast<std::size_t>(xcb_get_image_data_length(reply));
    // Rows may be padded, so the stride comes from the length. For 10×10 at 32 bits per pixel, 400
    // bytes give a stride of 40, and 40 × 8 covers 10 × 32.
    const std::size_t stride = length / static_cast<std::size_t>(height);
    if (stride * 8 <
        static_cast<std::size_t>(width) * static_cast<std::size_t>(layout.bitsPerPixel)) {
        std::free(reply);
        throw Failure(FailureNumber::InternalError,
                      "Internal error: the X server sent a picture shorter than asked for");
    }
    // ToRgb turns each pixel through the layout's masks and byte order into 0x00RRGGBB.
    found.pixels = posix::ToRgb(xcb_get_image_data(reply), stride, width, height, layout);
    std::free(reply);
    return {width, height, found.pixels.data(), width};
}

// The screen's pixels as the server stores them in a pixmap of the root's
// depth. Only colours held in the pixel itself can be read without the
// colour map; a display of indexed colours is refused before anything is
// frozen.
posix::PixelLayout X11Platform::ReadablePixelLayout() const {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    posix::PixelLayout layout;
    layout.bitsPerPixel = 0;
    // The setup lists one pixmap format per depth. Bits per pixel stays 0 when the root's depth is
    // not among them.
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem > 0;
         xcb_format_next(&formats)) {
        if (formats.data->depth == screen_->root_depth) {
            layout.bitsPerPixel = formats.data->bits_per_pixel;
        }
    }
    layout.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // Only TrueColor and DirectColor visuals hold the channels in the pixel under masks.
    const bool direct = visual_ != nullptr && (visual_->_class == XCB_VISUAL_CLASS_TRUE_COLOR ||
                                               visual_->_class == XCB_VISUAL_CLASS_DIRECT_COLOR);
    std::string trouble = direct ? "" : "indexed colours (" + VisualClassName() + ")";
    if (direct) {
        layout.redMask = visual_->red_mask;
        layout.greenMask = visual_->green_mask;
        layout.blueMask = visual_->blue_mask;
        // An empty result means the masks and pixel size can be read.
        trouble = posix::UnreadableLayout(layout);
    }
    if (!trouble.empty()) {
        throw Failure(FailureNumber::InternalError,
                      "This display's pixels cannot be read: " + trouble + " at depth " +
                          std::to_string(screen_->root_depth) +
                          "; use a TrueColor display of 16, 24 or 30 bits");
    }
    return layout;
}

// Names the visual's class for the error message. TrueColor and DirectColor never reach it from
// ReadablePixelLayout, so they fall to the numbered default.
std::string X11Platform::VisualClassName() const {
    if (visual_ == nullptr) return "no visual";
    switch (visual_->_class) {
        case XCB_VISUAL_CLASS_STATIC_GRAY:
            return "StaticGray";
        case XCB_VISUAL_CLASS_GRAY_SCALE:
            return "GrayScale";
        case XCB_VISUAL_CLASS_STATIC_COLOR:
            return "StaticColor";
        case XCB_VISUAL_CLASS_PSEUDO_COLOR:
            return "PseudoColor";
        default:
            return "visual class " + std::to_string(visual_->_class);
    }
}

}  // namespace vantrel::x11
