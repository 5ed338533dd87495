/*
 * Runs the program's windows over an XCB connection. The constructor takes the connection over,
 * picks the screen and its root visual, reads the DPI from the root window's resources and creates
 * two graphics contexts. Each loop (RunEventLoop, ShowModal, DoEvents) first paints pending areas
 * and flushes, then takes events through TakeWaitingEvent, which empties deferred_ before polling
 * the server. LatestMotion folds runs of pointer moves into one. Dispatch finds the WindowState an
 * event is about and passes it to DispatchToWindow, which turns it into form calls.
 * CheckConnection throws once connection_ is null or broken, so no wait goes on over a closed
 * connection.
 */
#include "platform/x11/X11Platform.h"

#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ApiConstants.h"
#include "platform/linux/VirtualKey.h"
#include "platform/x11/X11Util.h"

namespace vantrel::x11 {
namespace {

// Used when no usable Xft.dpi is found; at 96 dpi a pixel is 1440 / 96 = 15 twips.
constexpr double kDefaultDpi = 96;

// The resources the server keeps on the first screen's root window, as xrdb
// left them.
std::string RootResources(xcb_connection_t* connection) {
    // Always the first screen's root, whatever screen number the constructor was given.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The length argument of GetProperty counts 32-bit units, so this allows up to 4 MiB of text.
    constexpr std::uint32_t kLongest = 1u << 20;  // in 4-byte units: far more than any xrdb
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, root, XCB_ATOM_RESOURCE_MANAGER,
                                                XCB_ATOM_STRING, 0, kLongest),
                               nullptr);
    std::string resources;
    // A missing property comes back with format 0 and no value, so resources stays empty; only
    // 8-bit string data is copied.
    if (reply != nullptr && reply->format == 8) {
        resources.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                         static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    }
    // std::free on null does nothing, so this one call covers both a failed and a successful
    // request.
    std::free(reply);
    return resources;
}

// Xft.dpi from those resources.
double ResourceDpi(const std::string& resources) {
    // Matched only at the very start of a line, so a line with leading blanks before the name is
    // not found.
    constexpr std::string_view kName = "Xft.dpi:";
    std::size_t line = 0;
    while (line < resources.size()) {
        std::size_t end = resources.find('\n', line);
        if (end == std::string::npos) end = resources.size();
        if (resources.compare(line, kName.size(), kName) == 0) {
            const std::string value =
                resources.substr(line + kName.size(), end - line - kName.size());
            // strtod skips the blanks after the colon, so "Xft.dpi:\t144" gives 144; text that is
            // not a number gives 0, which the range check then rejects.
            const double dpi = std::strtod(value.c_str(), nullptr);
            // A value outside 24..1200 does not end the search: a later Xft.dpi line can still be
            // taken, and the first one in range wins.
            if (dpi >= 24 && dpi <= 1200) return dpi;
        }
        // On the last line end equals size, so line becomes size + 1 and the loop stops.
        line = end + 1;
    }
    return kDefaultDpi;
}

// A number past the last screen, or a negative one that i never reaches, falls back to the first
// screen.
xcb_screen_t* ScreenOf(xcb_connection_t* connection, int number) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; screens.rem > 0; ++i, xcb_screen_next(&screens)) {
        if (i == number) return screens.data;
    }
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
}

// Searches every allowed depth for the visualtype of the root visual; nullptr if the setup does
// not list it.
xcb_visualtype_t* VisualOf(const xcb_screen_t* screen) {
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->visual_id == screen->root_visual) return visuals.data;
        }
    }
    return nullptr;
}

// Only Shift (1), Control (2) and Mod1 (4) are passed on; any other modifier bit is dropped.
std::int16_t ModifierMask(std::uint16_t state) {
    std::int16_t mask = 0;
    if ((state & XCB_MOD_MASK_SHIFT) != 0) mask |= 1;
    if ((state & XCB_MOD_MASK_CONTROL) != 0) mask |= 2;
    if ((state & XCB_MOD_MASK_1) != 0) mask |= 4;
    return mask;
}

// Uses the same numbering as ButtonCode: left 1, right 2, middle 4.
std::int16_t HeldButtons(std::uint16_t state) {
    std::int16_t buttons = 0;
    if ((state & XCB_BUTTON_MASK_1) != 0) buttons |= 1;
    if ((state & XCB_BUTTON_MASK_3) != 0) buttons |= 2;
    if ((state & XCB_BUTTON_MASK_2) != 0) buttons |= 4;
    return buttons;
}

// X numbers the middle button 2 and the right one 3; wheel steps (4 to 7)
// are no presses.
std::int16_t ButtonCode(xcb_button_t button) {
    // A result of 0 makes the button-press handler ignore the event; buttons 8 and 9 become 8 and
    // 16.
    switch (button) {
        case 1:
            return 1;
        case 2:
            return 4;
        case 3:
            return 2;
        case 8:
            return 8;
        case 9:
            return 16;
        default:
            return 0;
    }
}

}  // namespace

// Each initialiser uses the ones before it (screen_ needs connection_, visual_ needs screen_,
// twipsPerPixel_ needs dpi_), so the members must stay declared in this order; at 144 dpi
// twipsPerPixel_ is 1440 / 144 = 10. If a later step throws, connectionOwner_ still disconnects.
X11Platform::X11Platform(xcb_connection_t* connection, int screen)
    : connectionOwner_(connection, xcb_disconnect),
      connection_(connection),
      screen_(ScreenOf(connection_, screen)),
      visual_(VisualOf(screen_)),
      dpi_(ResourceDpi(RootResources(connection_))),
      twipsPerPixel_(static_cast<float>(1440.0 / dpi_)),
      text_(connection_, screen_, dpi_) {
    copyGc_ = xcb_generate_id(connection_);
    // IncludeInferiors lets copies made with copyGc_ take in the child windows' contents; graphics
    // exposures are off on both contexts, so copies send no GraphicsExpose or NoExpose events.
    const std::uint32_t copyValues[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
    xcb_create_gc(connection_, copyGc_, screen_->root,
                  XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, copyValues);
    paintGc_ = xcb_generate_id(connection_);
    const std::uint32_t paintValues[] = {0};
    xcb_create_gc(connection_, paintGc_, screen_->root, XCB_GC_GRAPHICS_EXPOSURES, paintValues);
}

X11Platform::~X11Platform() {
    if (connection_ == nullptr) return;  // all went at the editor wait
    // Windows are released first, then the contexts, and the flush sends it all before
    // connectionOwner_ disconnects after this body.
    for (auto& entry : windows_) ReleaseWindow(*entry.second);
    xcb_free_gc(connection_, copyGc_);
    xcb_free_gc(connection_, paintGc_);
    xcb_flush(connection_);
}

// Declared ahead because LatestMotion uses it before its definition.
static xcb_window_t EventWindow(const xcb_generic_event_t& event);

// -- Loops ----------------------------------------------------------------------

void X11Platform::RunEventLoop() {
    while (windows_.AnyLoaded()) WaitAndDispatch(std::nullopt);
}

void X11Platform::ShowModal(WindowId window) {
    Show(window);
    // IsLoaded is tested first, so windows_.Loaded is only asked about a window that is still
    // loaded; the loop ends when the window is hidden or unloaded.
    while (IsLoaded(window) && windows_.Loaded(window).visible)
        WaitAndDispatch(windows_.Loaded(window).window);
}

// Never blocks: only events that are already waiting are handled, with a repaint after each so
// changes show at once. Unlike NextEvent it does not run due timers itself.
void X11Platform::DoEvents() {
    CheckConnection();
    PaintPending();
    xcb_flush(connection_);
    while (EventPtr event = LatestMotion(TakeWaitingEvent())) {
        Dispatch(*event, std::nullopt);
        PaintPending();
    }
    // Checked again so that a connection lost while handlers ran throws here.
    CheckConnection();
}

// Events put aside while waiting for one in particular come first. None
// once an event has ended in the editor wait, which closed the connection.
X11Platform::EventPtr X11Platform::TakeWaitingEvent() {
    // An empty pointer that still carries std::free as its deleter, which callers read as no
    // event.
    if (connection_ == nullptr) return {nullptr, std::free};
    if (!deferred_.empty()) {
        // Deferred events keep their order and come before anything still queued in XCB.
        EventPtr event = std::move(deferred_.front());
        deferred_.pop_front();
        return event;
    }
    return {xcb_poll_for_event(connection_), std::free};
}

void X11Platform::WaitAndDispatch(std::optional<xcb_window_t> modal) {
    const EventPtr event = NextEvent();
    // No event means only timers woke the wait, and they have already run.
    if (event) Dispatch(*event, modal);
}

X11Platform::EventPtr X11Platform::NextEvent() {
    CheckConnection();
    PaintPending();
    // Requests and repaints must reach the server before the process blocks, or the wait could
    // outlast its own drawing.
    xcb_flush(connection_);
    if (EventPtr waiting = TakeWaitingEvent()) return LatestMotion(std::move(waiting));
    CheckConnection();
    // The timeout runs to the next timer; the last argument tells the wait whether a window holds
    // a grab.
    WaitForDisplay(xcb_get_file_descriptor(connection_), windows_.MillisecondsToNextTimer(NowMs()),
                   GrabbingWindow() != nullptr);
    // May be null when the wait ended for a timer rather than for an event.
    EventPtr arrived{xcb_poll_for_event(connection_), std::free};
    CheckConnection();
    // Due timers run before the event that arrived is dispatched.
    windows_.RunDueTimers(NowMs());
    return LatestMotion(std::move(arrived));
}

// Of several pointer moves in a row over one window only the last counts:
// the ones before it are already out of date, and drawing each would leave
// the band behind the pointer.
X11Platform::EventPtr X11Platform::LatestMotion(EventPtr event) {
    // The top bit of response_type marks events sent with SendEvent; masking it treats those by
    // their type as well.
    if (!event || (event->response_type & 0x7F) != XCB_MOTION_NOTIFY) return event;
    for (;;) {
        EventPtr next = TakeWaitingEvent();
        if (!next) return event;
        const bool sameMove = (next->response_type & 0x7F) == XCB_MOTION_NOTIFY &&
                              EventWindow(*next) == EventWindow(*event);
        if (!sameMove) {
            // Pushed to the front because it was the next event taken, so the order seen by later
            // calls stays the same.
            deferred_.push_front(std::move(next));
            return event;
        }
        event = std::move(next);
    }
}

void X11Platform::CheckConnection() const {
    if (connection_ == nullptr) {
        throw Failure(FailureNumber::InternalError,
                      "The connection to the X server was closed for the editor wait");
    }
    if (xcb_connection_has_error(connection_) != 0) {
        throw Failure(FailureNumber::InternalError, "The connection to the X server was lost");
    }
}

// -- Dispatch -----------------------------------------------------------------------

// The window an event is about, for the kinds this program asks for.
static xcb_window_t EventWindow(const xcb_generic_event_t& event) {
    // Button and motion events share the key event's layout up to the event field, so one cast
    // serves all five kinds; other kinds give 0.
    switch (event.response_type & 0x7F) {
        case XCB_EXPOSE:
            return reinterpret_cast<const xcb_expose_event_t&>(event).window;
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
        case XCB_MOTION_NOTIFY:
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
            return reinterpret_cast<const xcb_key_press_event_t&>(event).event;
        case XCB_MAP_NOTIFY:
            return reinterpret_cast<const xcb_map_notify_event_t&>(event).window;
        case XCB_VISIBILITY_NOTIFY:
            return reinterpret_cast<const xcb_visibility_notify_event_t&>(event).window;
        case XCB_CLIENT_MESSAGE:
            return reinterpret_cast<const xcb_client_message_event_t&>(event).window;
        default:
            return 0;
    }
}

void X11Platform::Dispatch(xcb_generic_event_t& event, std::optional<xcb_window_t> modal) {
    const std::uint8_t type = event.response_type & 0x7F;
    if (type == XCB_MAPPING_NOTIFY) {
        // Any MappingNotify empties the cache, including pointer and modifier changes.
        keysyms_.clear();  // read again at the next key
        return;
    }
    // Key releases are not counted as input, so the modal check below does not apply to them.
    const bool input = type == XCB_BUTTON_PRESS || type == XCB_MOTION_NOTIFY ||
                       type == XCB_KEY_PRESS || type == XCB_BUTTON_RELEASE;
    const xcb_window_t about = EventWindow(event);
    // Input held by the early grab on the root belongs to the overlay, which
    // lies at the root's origin, so the positions need no change.
    WindowState* state = input && about == screen_->root ? GrabbingWindow() : ByXWindow(about);
    if (state == nullptr) return;
    // While a modal window is up, every other window of the program takes no input.
    if (input && modal && state->window != *modal) return;
    DispatchToWindow(*state, event);
}

void X11Platform::DispatchToWindow(WindowState& state, xcb_generic_event_t& event) {
    switch (event.response_type & 0x7F) {
        case XCB_EXPOSE: {
            const auto& expose = reinterpret_cast<const xcb_expose_event_t&>(event);
            // Each Expose repaints only the rectangle it names.
            Paint(state, {expose.x, expose.y, expose.width, expose.height});
            break;
        }
        case XCB_BUTTON_PRESS: {
            const auto& press = reinterpret_cast<const xcb_button_press_event_t&>(event);
            const std::int16_t button = ButtonCode(press.detail);
            const auto x = static_cast<float>(press.event_x);
            const auto y = static_cast<float>(press.event_y);
            // Wheel steps give 0 and are dropped here.
            if (button == 0 || posix::OverVisibleLabel(state.controls, x, y))
                break;  // the label takes it
            state.owner->Form_MouseDown(button, ModifierMask(press.state), x, y);
            break;
        }
        case XCB_MOTION_NOTIFY: {
            const auto& motion = reinterpret_cast<const xcb_motion_notify_event_t&>(event);
            const auto x = static_cast<float>(motion.event_x);
            const auto y = static_cast<float>(motion.event_y);
            if (posix::OverVisibleLabel(state.controls, x, y)) break;
            state.owner->Form_MouseMove(HeldButtons(motion.state), ModifierMask(motion.state), x,
                                        y);
            break;
        }
        case XCB_KEY_PRESS: {
            const auto& key = reinterpret_cast<const xcb_key_press_event_t&>(event);
            // 0 means the key has no virtual key and is ignored.
            const std::int16_t code = VirtualKey(key.detail);
            if (code != 0) state.owner->Form_KeyDown(code, ModifierMask(key.state));
            break;
        }
        case XCB_VISIBILITY_NOTIFY: {
            // Something came above the overlay: it goes back on top.
            const auto& seen = reinterpret_cast<const xcb_visibility_notify_event_t&>(event);
            // Only a visible overlay is raised, and only when it is covered in part or in full.
            if (state.overlay && state.visible && seen.state != XCB_VISIBILITY_UNOBSCURED) {
                const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
                xcb_configure_window(connection_, state.window, XCB_CONFIG_WINDOW_STACK_MODE,
                                     above);
            }
            break;
        }
        case XCB_CLIENT_MESSAGE: {
            const auto& message = reinterpret_cast<const xcb_client_message_event_t&>(event);
            // Only 32-bit client messages whose first word is the WM_DELETE_WINDOW atom unload the
            // window.
            if (message.format == 32 && message.data.data32[0] == Atom("WM_DELETE_WINDOW")) {
                Unload(state.id);
            }
            break;
        }
        default:
            break;
    }
}

std::int16_t X11Platform::VirtualKey(xcb_keycode_t keycode) {
    if (keysyms_.empty()) {
        const xcb_setup_t* setup = xcb_get_setup(connection_);
        minKeycode_ = setup->min_keycode;
        // The keycode count is kept in a byte, for example min 8 and max 255 give 248.
        const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            connection_, xcb_get_keyboard_mapping(connection_, minKeycode_, count), nullptr);
        // A failed request leaves keysyms_ empty, so the next key asks again.
        if (reply == nullptr) return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
        keysymsPerKeycode_ = reply->keysyms_per_keycode;
        std::free(reply);
    }
    if (keycode < minKeycode_ || keysymsPerKeycode_ == 0) return 0;
    // Only the first keysym of each keycode is looked up: with min 8 and 7 per keycode, keycode 38
    // reads index (38 - 8) * 7 = 210.
    const std::size_t at = static_cast<std::size_t>(keycode - minKeycode_) *
                           static_cast<std::size_t>(keysymsPerKeycode_);
    return at < keysyms_.size() ? posix::VirtualKeyOfKeysym(keysyms_[at]) : 0;
}

// -- Reports --------------------------------------------------------------------------

}  // namespace vantrel::x11
