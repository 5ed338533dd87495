// The desktop window and its surface, and the display let go for the
// editor wait.
#include <malloc.h>

#include <cstdlib>

#include "platform/x11/X11Platform.h"
#include "platform/x11/X11Util.h"

namespace vantrel::x11 {

// Nothing is shown after the editor has started, and it may run for hours:
// the windows go (the overlay's unmapping is already on its way, ahead of
// them) and the connection is closed, so neither the server nor we keep
// anything for the program meanwhile. The windows' bookkeeping stays, every
// one unloaded.
void X11Platform::ReleaseDisplay() {
    if (connection_ == nullptr) return;
    for (auto& entry : windows_) ReleaseWindow(*entry.second);
    text_.Release();
    xcb_free_gc(connection_, copyGc_);
    xcb_free_gc(connection_, paintGc_);
    copyGc_ = paintGc_ = 0;
    // The server handles what was sent before it sees the connection end.
    xcb_flush(connection_);
    deferred_.clear();
    earlyGrab_.reset();
    std::vector<xcb_keysym_t>().swap(keysyms_);
    atoms_.clear();
    indexedPixels_.clear();
    screen_ = nullptr;
    visual_ = nullptr;
    connection_ = nullptr;
    connectionOwner_.reset();
    malloc_trim(0);
}

// -- The desktop ----------------------------------------------------------------------

Handle X11Platform::GetDesktopWindow() {
    return static_cast<Handle>(screen_->root);
}

// The root window is its own drawing surface; so is each window of ours.
Handle X11Platform::GetDC(Handle window) {
    if (window == static_cast<Handle>(screen_->root)) {
        AskForEarlyGrab();
        return window;
    }
    WindowState* state = ByXWindow(static_cast<xcb_window_t>(window));
    return state != nullptr ? window : 0;
}

int X11Platform::ReleaseDC(Handle window, Handle dc) noexcept {
    return window == dc && window != 0 ? 1 : 0;
}

bool X11Platform::GetWindowRect(Handle window, RECT32& rect) {
    if (window == static_cast<Handle>(screen_->root)) {
        const PixelRect root = RootArea();
        rect = {0, 0, root.width, root.height};
        return true;
    }
    const WindowState* state = ByXWindow(static_cast<xcb_window_t>(window));
    if (state == nullptr) return false;
    rect = {state->left, state->top, state->left + state->width, state->top + state->height};
    return true;
}

float X11Platform::ScreenWidth() {
    return static_cast<float>(RootArea().width) * twipsPerPixel_;
}

float X11Platform::ScreenHeight() {
    return static_cast<float>(RootArea().height) * twipsPerPixel_;
}

// The screen's size as it is now: the one the connection started with is
// out of date once the resolution has changed (RandR) while the tool waited.
PixelRect X11Platform::RootArea() {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, screen_->root), nullptr);
    PixelRect area{0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
    if (geometry != nullptr) area = {0, 0, geometry->width, geometry->height};
    std::free(geometry);
    return area;
}

}  // namespace vantrel::x11
