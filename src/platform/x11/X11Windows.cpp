// Windows: loading, showing, input grabs and geometry.
#include <malloc.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/Numbers.h"
#include "platform/ApiConstants.h"
#include "platform/x11/X11Platform.h"
#include "platform/x11/X11Util.h"

namespace vantrel::x11 {
namespace {

constexpr int kGrabRetryMs = 10;
constexpr int kGrabPatienceMs = 1000;
constexpr int kUnframePatienceMs = 500;

void SleepMs(int milliseconds) {
    const timespec pause{0, static_cast<long>(milliseconds) * 1000000L};
    nanosleep(&pause, nullptr);
}

const char* GrabTrouble(std::uint8_t status) {
    switch (status) {
        case XCB_GRAB_STATUS_ALREADY_GRABBED:
            return "another program holds it (AlreadyGrabbed)";
        case XCB_GRAB_STATUS_FROZEN:
            return "another program has frozen it (Frozen)";
        case XCB_GRAB_STATUS_NOT_VIEWABLE:
            return "the overlay is not on the screen (NotViewable)";
        default:
            return "the X server refused it";
    }
}

}  // namespace

// -- Bookkeeping ---------------------------------------------------------------------

WindowState* X11Platform::ByXWindow(xcb_window_t window) const {
    if (window == 0) return nullptr;
    for (const auto& entry : windows_) {
        if (entry.second->window == window) return entry.second.get();
    }
    return nullptr;
}

// Designs are laid out at 96 dots per inch.
int X11Platform::Scaled(double designPixels) const {
    return static_cast<int>(std::lround(designPixels * dpi_ / 96.0));
}

// -- Loading and unloading --------------------------------------------------------------

WindowId X11Platform::LoadWindow(const WindowDesign& design, WindowEvents& owner) {
    WindowState& state = windows_.Add(design, owner);
    const WindowId id = state.id;
    state.overlay = design.Border != BorderStyle::FixedToolWindow;
    state.width = Scaled(design.ClientWidth);
    state.height = Scaled(design.ClientHeight);
    CreateXWindow(state);
    posix::LoadControls(
        state, [this](double designPixels) { return Scaled(designPixels); }, NowMs());
    owner.Window = id;
    owner.Form_Load();
    return id;
}

void X11Platform::CreateXWindow(WindowState& state) {
    const xcb_window_t window = xcb_generate_id(connection_);
    state.window = window;
    if (state.overlay) {
        // Unmanaged: no window manager moves, frames or stacks it. It paints
        // every pixel itself, so the server paints no background first.
        const std::uint32_t values[] = {
            XCB_BACK_PIXMAP_NONE, 1,
            XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_POINTER_MOTION |
                XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_VISIBILITY_CHANGE};
        xcb_create_window(
            connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, Extent(state.width),
            Extent(state.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
            XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        // The plain name needs no atom from the server, so no round trip.
        xcb_change_property(
            connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
            static_cast<std::uint32_t>(state.design.Caption.size()), state.design.Caption.data());
        return;
    }
    const std::uint32_t values[] = {PixelOf(state.design.BackColor),
                                    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                        XCB_EVENT_MASK_BUTTON_PRESS |
                                        XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0,
                      Extent(state.width), Extent(state.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    DescribeManagedWindow(state);
}

void X11Platform::Show(WindowId window) {
    WindowState& state = windows_.Loaded(window);
    if (state.visible) return;
    MapWindow(state);
}

void X11Platform::Hide(WindowId window) {
    WindowState& state = windows_.Loaded(window);
    ReleaseInput(state);
    const bool onScreen = !state.overlay && state.visible;
    const xcb_window_t frame = onScreen ? FrameOf(state.window) : 0;
    // Watched from before the window goes, so that no repaint is missed.
    std::optional<ScreenWatch> beneath =
        onScreen ? WatchArea(frame != 0 ? frame : state.window) : std::nullopt;
    const xcb_void_cookie_t unmapped = xcb_unmap_window(connection_, state.window);
    if (beneath) beneath->since = static_cast<std::uint16_t>(unmapped.sequence);
    state.visible = false;
    if (state.overlay) FreeImages(state);
    xcb_flush(connection_);
    if (frame != 0) WaitUntilUnmapped(frame);
    if (beneath) WaitUntilRepainted(*beneath);
}

// A hidden overlay's pictures are of no more use: its picture is shown only
// while the screen is frozen, and the crop has been read by then. The editor
// may run for hours; neither the server nor we keep a screen's worth of
// pixels meanwhile.
void X11Platform::FreeImages(WindowState& state) noexcept {
    for (ControlState& control : state.controls) {
        if (control.image != 0) xcb_free_pixmap(connection_, control.image);
        control.image = 0;
        control.imageWidth = control.imageHeight = 0;
        std::vector<std::uint32_t>().swap(control.pixels);
    }
    if (state.image != 0) xcb_free_pixmap(connection_, state.image);
    state.image = 0;
    state.imageWidth = state.imageHeight = 0;
    // The crop's pixels, its bitmap and the server's reply were each freed,
    // but the allocator keeps such blocks for reuse; nothing will reuse them.
    malloc_trim(0);
}

// The window manager's frame around a window: its ancestor just below the
// root. 0 when nobody framed it.
xcb_window_t X11Platform::FrameOf(xcb_window_t window) {
    xcb_window_t current = window;
    for (;;) {
        xcb_query_tree_reply_t* tree =
            xcb_query_tree_reply(connection_, xcb_query_tree(connection_, current), nullptr);
        if (tree == nullptr) return 0;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == screen_->root || parent == XCB_NONE) return current == window ? 0 : current;
        current = parent;
    }
}

// A window manager takes a hidden window's frame off the screen on its own
// time, and the screen is copied right after the countdown hides: the hide
// waits, briefly, until the frame is down. Other events meanwhile are put
// aside, unhandled, for the event loop.
void X11Platform::WaitUntilUnmapped(xcb_window_t frame) {
    const std::uint32_t mask[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_change_window_attributes(connection_, frame, XCB_CW_EVENT_MASK, mask);
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection_, xcb_get_window_attributes(connection_, frame), nullptr);
    const bool shown = attributes != nullptr && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
    std::free(attributes);
    if (!shown) return;
    const std::int64_t deadline = NowMs() + kUnframePatienceMs;
    for (;;) {
        xcb_generic_event_t* raw = xcb_poll_for_event(connection_);
        if (raw == nullptr) {
            CheckConnection();
            const std::int64_t left = deadline - NowMs();
            if (left <= 0) return;
            pollfd server{xcb_get_file_descriptor(connection_), POLLIN, 0};
            poll(&server, 1, static_cast<int>(left));
            continue;
        }
        EventPtr event(raw, std::free);
        const std::uint8_t type = event->response_type & 0x7F;
        const auto& unmapped = reinterpret_cast<const xcb_unmap_notify_event_t&>(*event);
        if ((type == XCB_UNMAP_NOTIFY || type == XCB_DESTROY_NOTIFY) && unmapped.window == frame) {
            return;
        }
        deferred_.push_back(std::move(event));
    }
}

void X11Platform::Unload(WindowId window) noexcept {
    WindowState* state = windows_.Any(window);
    if (state == nullptr || state->window == 0) return;  // also: all went at the editor wait
    ReleaseWindow(*state);
    xcb_flush(connection_);
}

void X11Platform::ReleaseWindow(WindowState& state) noexcept {
    if (state.window == 0) return;
    ReleaseInput(state);
    xcb_destroy_window(connection_, state.window);
    state.window = 0;  // from here on the window counts as unloaded
    state.visible = false;
    for (ControlState& control : state.controls) control.timerEnabled = false;
    FreeImages(state);
}

// -- Showing, stacking and input ----------------------------------------------------------

void X11Platform::MapWindow(WindowState& state) {
    if (state.overlay) {
        const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(connection_, state.window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    }
    xcb_map_window(connection_, state.window);
    state.visible = true;
    NoteOutlinesOnScreen(state);
    if (state.overlay) TakeInputOrWithdraw(state);
    xcb_flush(connection_);
}

// An overlay that cannot hold the input must not stay on the screen: it
// would take clicks while nothing of the program expects them.
void X11Platform::TakeInputOrWithdraw(WindowState& state) {
    try {
        TakeInput(state);
    } catch (const Failure&) {
        ReleaseInput(state);
        ReleaseStrayGrabs();
        xcb_unmap_window(connection_, state.window);
        state.visible = false;
        xcb_flush(connection_);
        throw;
    }
}

// An unmanaged window gets no focus from anyone: it takes the pointer and the
// keyboard, so that clicks and Escape arrive under any window manager or none.
// A grab may be refused for a moment after start (another tool finishing its
// own); a grab that stays refused is a failure the user must hear about.
void X11Platform::TakeInput(WindowState& state) {
    SettleEarlyGrab();
    if (state.grabbed) return;
    const std::int64_t deadline = NowMs() + kGrabPatienceMs;
    std::uint8_t status = XCB_GRAB_STATUS_SUCCESS;
    for (;;) {
        xcb_grab_pointer_reply_t* pointer = xcb_grab_pointer_reply(
            connection_,
            xcb_grab_pointer(connection_, 0, state.window,
                             XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_POINTER_MOTION,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                             XCB_CURRENT_TIME),
            nullptr);
        status = pointer != nullptr ? pointer->status
                                    : static_cast<std::uint8_t>(XCB_GRAB_STATUS_NOT_VIEWABLE);
        std::free(pointer);
        if (status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_grab_keyboard_reply_t* keyboard = xcb_grab_keyboard_reply(
                connection_,
                xcb_grab_keyboard(connection_, 0, state.window, XCB_CURRENT_TIME,
                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                nullptr);
            status = keyboard != nullptr ? keyboard->status
                                         : static_cast<std::uint8_t>(XCB_GRAB_STATUS_NOT_VIEWABLE);
            std::free(keyboard);
            if (status == XCB_GRAB_STATUS_SUCCESS) break;
            xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
            if (NowMs() >= deadline) {
                throw Failure(FailureNumber::PermissionDenied,
                              std::string("Permission denied: the keyboard cannot be taken, ") +
                                  GrabTrouble(status) +
                                  "; close the menu or program that holds it and try again");
            }
        } else if (NowMs() >= deadline) {
            throw Failure(FailureNumber::PermissionDenied,
                          std::string("Permission denied: the mouse cannot be taken, ") +
                              GrabTrouble(status) +
                              "; close the menu or program that holds it and try again");
        }
        SleepMs(kGrabRetryMs);
    }
    state.grabbed = true;
}

// Asked without waiting: the answers are read when the overlay takes over.
void X11Platform::AskForEarlyGrab() {
    if (earlyGrab_ || GrabbingWindow() != nullptr) return;
    earlyGrab_ =
        EarlyGrab{xcb_grab_pointer(connection_, 0, screen_->root,
                                   XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_POINTER_MOTION,
                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                   XCB_CURRENT_TIME),
                  xcb_grab_keyboard(connection_, 0, screen_->root, XCB_CURRENT_TIME,
                                    XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)};
    xcb_flush(connection_);
}

// Whatever the answers, the overlay asks again for its own grabs: a refusal
// here is met by the patience there.
void X11Platform::SettleEarlyGrab() noexcept {
    if (!earlyGrab_) return;
    std::free(xcb_grab_pointer_reply(connection_, earlyGrab_->pointer, nullptr));
    std::free(xcb_grab_keyboard_reply(connection_, earlyGrab_->keyboard, nullptr));
    earlyGrab_.reset();
}

// Grabs on the root that no shown overlay took over (a failure came between)
// would keep a dialog from getting the mouse and the keyboard.
void X11Platform::ReleaseStrayGrabs() noexcept {
    if (connection_ == nullptr || GrabbingWindow() != nullptr) return;
    SettleEarlyGrab();
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

WindowState* X11Platform::GrabbingWindow() const {
    for (const auto& entry : windows_) {
        if (entry.second->window != 0 && entry.second->grabbed) return entry.second.get();
    }
    return nullptr;
}

void X11Platform::ReleaseInput(WindowState& state) noexcept {
    if (!state.grabbed) return;
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    state.grabbed = false;
}

bool X11Platform::SetWindowPos(Handle window, Handle insertAfter, int x, int y, int cx, int cy,
                               std::uint32_t flags) {
    WindowState* state = ByXWindow(static_cast<xcb_window_t>(window));
    if (state == nullptr) return false;
    if ((flags & api::PosNoMove) == 0) {
        state->left = x;
        state->top = y;
    }
    if ((flags & api::PosNoSize) == 0) {
        state->width = cx;
        state->height = cy;
    }
    if ((flags & (api::PosNoMove | api::PosNoSize)) != (api::PosNoMove | api::PosNoSize)) {
        MoveResize(*state);
    }
    if (insertAfter == api::TopmostWindow) {
        const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(connection_, state->window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    }
    if ((flags & api::PosShowWindow) != 0) {
        if (!state->visible) {
            MapWindow(*state);
        } else if (state->overlay) {
            TakeInputOrWithdraw(*state);
        }
    }
    xcb_flush(connection_);
    return true;
}

// -- Geometry ----------------------------------------------------------------------------------

void X11Platform::MoveResize(WindowState& state) {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(state.left),
                                    static_cast<std::uint32_t>(state.top), Extent(state.width),
                                    Extent(state.height)};
    xcb_configure_window(connection_, state.window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    if (!state.overlay) SetFixedSize(state.window, state.width, state.height, true);
}

// A window without a frame has equal outer and inner sizes; a managed one
// is sized by its inner area, as the frame is the window manager's.
void X11Platform::SetWindowWidth(WindowId window, float units) {
    WindowState& state = windows_.Loaded(window);
    state.width = std::max(Pixels(units / twipsPerPixel_), 0);
    MoveResize(state);
}

void X11Platform::SetWindowHeight(WindowId window, float units) {
    WindowState& state = windows_.Loaded(window);
    state.height = std::max(Pixels(units / twipsPerPixel_), 0);
    MoveResize(state);
}

void X11Platform::SetWindowTop(WindowId window, float units) {
    WindowState& state = windows_.Loaded(window);
    state.top = Pixels(units / twipsPerPixel_);
    MoveResize(state);
}

void X11Platform::SetWindowLeft(WindowId window, float units) {
    WindowState& state = windows_.Loaded(window);
    state.left = Pixels(units / twipsPerPixel_);
    MoveResize(state);
}

float X11Platform::ScaleWidth(WindowId window) {
    return static_cast<float>(windows_.Loaded(window).width);
}

float X11Platform::ScaleHeight(WindowId window) {
    return static_cast<float>(windows_.Loaded(window).height);
}

Handle X11Platform::hWnd(WindowId window) {
    return static_cast<Handle>(windows_.Loaded(window).window);
}

}  // namespace vantrel::x11
