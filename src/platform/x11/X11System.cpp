// The desktop window and its surface.
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11Util.h"

namespace vantrel::x11 {

// Whatever is still queued (the overlay's unmapping) reaches the server
// before the program waits for the editor.
void X11Platform::FlushDisplay() {
    xcb_flush(connection_);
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
        rect = {0, 0, screen_->width_in_pixels, screen_->height_in_pixels};
        return true;
    }
    const WindowState* state = ByXWindow(static_cast<xcb_window_t>(window));
    if (state == nullptr) return false;
    rect = {state->left, state->top, state->left + state->width, state->top + state->height};
    return true;
}

float X11Platform::ScreenWidth() {
    return static_cast<float>(screen_->width_in_pixels) * twipsPerPixel_;
}

float X11Platform::ScreenHeight() {
    return static_cast<float>(screen_->height_in_pixels) * twipsPerPixel_;
}

}  // namespace vantrel::x11
