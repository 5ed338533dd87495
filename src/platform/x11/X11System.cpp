// The system calls of the contract: the editor's process, the clock, the
// desktop window and its surface.
#include <algorithm>

#include "platform/x11/X11Platform.h"
#include "platform/x11/X11Util.h"

namespace vantrel::x11 {

// -- Editor -------------------------------------------------------------------------------

Handle X11Platform::FindExecutableA(const std::string& /*file*/, const std::string& /*directory*/,
                                    std::string& result) {
    const std::string id = editor_.DefaultFor("image/bmp");
    std::string filled = id;
    filled.resize(std::max(result.size(), id.size() + 1), '\0');
    result = std::move(filled);
    return id.empty() ? 31 : 33;  // no association : found
}

double X11Platform::Launch(const std::string& program, const std::string& document,
                           int /*windowStyle*/) {
    return static_cast<double>(editor_.Start(program, document));
}

Handle X11Platform::OpenProcess(std::uint32_t /*desiredAccess*/, bool /*inheritHandle*/,
                                std::uint32_t processId) {
    return editor_.Open(static_cast<pid_t>(processId));
}

std::uint32_t X11Platform::WaitForSingleObject(Handle handle, std::uint32_t milliseconds) {
    xcb_flush(connection_);  // the overlay is gone from the screen before the wait
    return editor_.Wait(handle, milliseconds);
}

bool X11Platform::CloseHandle(Handle handle) {
    return editor_.Close(handle);
}

// -- The system's clock and the desktop -----------------------------------------------

std::uint32_t X11Platform::GetTickCount() {
    return static_cast<std::uint32_t>(NowMs());
}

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
