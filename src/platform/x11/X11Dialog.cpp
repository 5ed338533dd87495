// The tool's own message dialog: the text, a title and an OK button.
#include <xcb/randr.h>

#include <algorithm>
#include <cstdlib>

#include "platform/linux/MessageLayout.h"
#include "platform/x11/DialogPlace.h"
#include "platform/x11/X11Platform.h"

namespace vantrel::x11 {
namespace {

// The monitors the server lists (RandR 1.5), active ones only. None when the
// server is older or has no RandR: the dialog then goes on the root.
std::vector<posix::PixelRect> Monitors(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_query_extension_reply_t* extension =
        xcb_get_extension_data(connection, &xcb_randr_id);
    // The extension data is cached by the connection. A server without RandR stops here with no
    // monitors.
    if (extension == nullptr || extension->present == 0) return {};
    xcb_generic_error_t* error = nullptr;
    // Asks for 1.5, and the server answers with the version it speaks. Only 1.5 and later can list
    // monitors, so 1.4 fails here and 2.0 passes.
    xcb_randr_query_version_reply_t* version = xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, 1, 5), &error);
    const bool listsMonitors =
        version != nullptr && (version->major_version > 1 ||
                               (version->major_version == 1 && version->minor_version >= 5));
    // std::free of a null pointer does nothing, so both are freed whatever came back.
    std::free(version);
    std::free(error);
    if (!listsMonitors) return {};
    // The error pointer is reset before it is used again for the next request.
    error = nullptr;
    xcb_randr_get_monitors_reply_t* reply = xcb_randr_get_monitors_reply(
        connection, xcb_randr_get_monitors(connection, root, 1), &error);
    std::free(error);
    std::vector<posix::PixelRect> monitors;
    if (reply == nullptr) return monitors;
    // Each monitor is kept as a rectangle in root coordinates, in the server's order. DialogPlace
    // takes the first one that holds the pointer.
    for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(reply);
         it.rem > 0; xcb_randr_monitor_info_next(&it)) {
        monitors.push_back({it.data->x, it.data->y, it.data->width, it.data->height});
    }
    std::free(reply);
    return monitors;
}

// Where the pointer is on this screen's root; none when it is on another
// screen of the display, or the server does not say.
std::optional<PixelPoint> PointerOn(xcb_connection_t* connection, xcb_window_t root) {
    xcb_generic_error_t* error = nullptr;
    xcb_query_pointer_reply_t* reply =
        xcb_query_pointer_reply(connection, xcb_query_pointer(connection, root), &error);
    std::free(error);
    std::optional<PixelPoint> pointer;
    // A zero same_screen means the pointer is on another screen of the display, so its coordinates
    // say nothing about this root.
    if (reply != nullptr && reply->same_screen != 0)
        pointer = PixelPoint{reply->root_x, reply->root_y};
    std::free(reply);
    return pointer;
}

}  // namespace

// Runs its own event loop until the dialog is closed, so the caller is blocked meanwhile. Events
// for other windows are still handed on to Dispatch.
void X11Platform::ShowMessageDialog(const std::string& text, const std::string& title) {
    CheckConnection();
    const Font font;  // the default face
    // The layout gives the window's size, the wrapped lines and the button's rectangle. Text is
    // measured in the default font, and fixed distances are scaled for the display.
    const posix::MessageLayout layout = posix::LayOutMessage(
        text, [&](const std::string& line) { return text_.Measure(font, line); },
        [this](int pixels) { return Scaled(pixels); });

    const xcb_window_t window = xcb_generate_id(connection_);
    const PixelRect root = RootArea();
    // The root area is copied into the posix rectangle type that DialogPlace takes.
    const PixelPoint place =
        DialogPlace(Monitors(connection_, screen_->root), {root.x, root.y, root.width, root.height},
                    PointerOn(connection_, screen_->root), layout.width, layout.height);
    const auto pixel = [this](std::uint32_t rgb) { return PixelOf(Color{false, rgb}); };
    // XCB takes values in the order of their mask bits: the background pixel comes first, then the
    // event mask.
    const std::uint32_t values[] = {
        pixel(posix::kMessageFace),
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_BUTTON_PRESS |
            XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root,
                      static_cast<std::int16_t>(place.x), static_cast<std::int16_t>(place.y),
                      static_cast<std::uint16_t>(layout.width),
                      static_cast<std::uint16_t>(layout.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    SetTitle(window, title);
    SetFixedSize(window, layout.width, layout.height, true);
    // With WM_DELETE_WINDOW listed, a window manager's close button sends a ClientMessage, handled
    // below, rather than cutting the connection.
    SetCardinals(window, Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, {Atom("WM_DELETE_WINDOW")});
    SetCardinals(window, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                 {Atom("_NET_WM_WINDOW_TYPE_DIALOG")});
    SetCardinals(window, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, {Atom("_NET_WM_STATE_ABOVE")});
    // The text as a property too, for tools that read a window's text out loud.
    SetText(window, Atom("_VANTREL_TEXT"), text);
    // Nothing is drawn yet: painting waits for the first Expose.
    xcb_map_window(connection_, window);

    const TextColour ink{posix::kMessageText, pixel(posix::kMessageText)};
    // Paints the whole dialog each time: the face, the lines, the button's fill, its edge, then
    // its centred caption.
    const auto paint = [&] {
        const std::uint32_t face[] = {pixel(posix::kMessageFace)};
        xcb_change_gc(connection_, paintGc_, XCB_GC_FOREGROUND, face);
        const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(layout.width),
                                  static_cast<std::uint16_t>(layout.height)};
        xcb_poly_fill_rectangle(connection_, window, paintGc_, 1, &all);
        const PixelRect clip{0, 0, layout.width, layout.height};
        for (std::size_t i = 0; i < layout.lines.size(); ++i) {
            text_.Draw(window, font, layout.lines[i], layout.LineLeft(), layout.LineTop(i), ink,
                       clip);
        }
        const PixelRect& b = layout.button;
        const std::uint32_t buttonFace[] = {pixel(posix::kMessageButtonFace)};
        xcb_change_gc(connection_, paintGc_, XCB_GC_FOREGROUND, buttonFace);
        const xcb_rectangle_t inside{static_cast<std::int16_t>(b.x), static_cast<std::int16_t>(b.y),
                                     static_cast<std::uint16_t>(b.width),
                                     static_cast<std::uint16_t>(b.height)};
        xcb_poly_fill_rectangle(connection_, window, paintGc_, 1, &inside);
        const std::uint32_t edge[] = {pixel(posix::kMessageButtonEdge)};
        xcb_change_gc(connection_, paintGc_, XCB_GC_FOREGROUND, edge);
        // poly_rectangle covers width + 1 pixels. So for a button 80 wide, 79 is passed and the
        // edge stays on its pixels x to x + 79.
        const xcb_rectangle_t outline{inside.x, inside.y, static_cast<std::uint16_t>(b.width - 1),
                                      static_cast<std::uint16_t>(b.height - 1)};
        xcb_poly_rectangle(connection_, window, paintGc_, 1, &outline);
        const TextSize caption = text_.Measure(font, posix::kMessageButtonCaption);
        // Centred in the button. An 80-wide button with a 30-wide caption puts the caption 25
        // pixels in from its left.
        text_.Draw(window, font, posix::kMessageButtonCaption, b.x + (b.width - caption.width) / 2,
                   b.y + (b.height - caption.height) / 2, ink, clip);
    };

    bool pressed = false;
    bool done = false;
    while (!done) {
        const EventPtr event = NextEvent();
        if (!event) continue;
        // Masking with 0x7F drops the flag set on events that were sent by another client, so
        // those are matched by type too.
        const std::uint8_t type = event->response_type & 0x7F;
        switch (type) {
            case XCB_EXPOSE:
                if (reinterpret_cast<xcb_expose_event_t&>(*event).window != window) break;
                // A count of zero marks the last Expose of a series. Since paint redraws
                // everything, it runs once per series.
                if (reinterpret_cast<xcb_expose_event_t&>(*event).count == 0) paint();
                continue;
            case XCB_MAP_NOTIFY:
                if (reinterpret_cast<xcb_map_notify_event_t&>(*event).window != window) break;
                // With no window manager nobody else gives it the keyboard.
                xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
                continue;
            case XCB_KEY_PRESS: {
                const auto& key = reinterpret_cast<xcb_key_press_event_t&>(*event);
                if (key.event != window) break;
                VirtualKey(key.detail);  // makes sure the keyboard map is read
                // The first keysym of the key's row. With a minimum keycode of 8 and 7 keysyms per
                // keycode, keycode 36 gives 196.
                const std::size_t at = static_cast<std::size_t>(key.detail - minKeycode_) *
                                       static_cast<std::size_t>(keysymsPerKeycode_);
                // The bounds check keeps a keycode outside the map from reading past it.
                if (at < keysyms_.size() && posix::ClosesMessage(keysyms_[at])) done = true;
                continue;
            }
            case XCB_BUTTON_PRESS: {
                const auto& press = reinterpret_cast<xcb_button_press_event_t&>(*event);
                if (press.event != window) break;
                // Only a left press on the button arms it; any other press disarms it.
                pressed = press.detail == 1 && layout.OnButton(press.event_x, press.event_y);
                continue;
            }
            case XCB_BUTTON_RELEASE: {
                const auto& release = reinterpret_cast<xcb_button_release_event_t&>(*event);
                if (release.event != window) break;
                // Closes only when a left press and its release both fall on the button. Moving
                // off before letting go cancels.
                done = pressed && release.detail == 1 &&
                       layout.OnButton(release.event_x, release.event_y);
                pressed = false;
                continue;
            }
            case XCB_CLIENT_MESSAGE: {
                const auto& message = reinterpret_cast<xcb_client_message_event_t&>(*event);
                if (message.window != window) break;
                // Any other client message to the dialog leaves done false.
                done = message.format == 32 && message.data.data32[0] == Atom("WM_DELETE_WINDOW");
                continue;
            }
            default:
                break;
        }
        // Reached only by a break: events of other windows and other types go on to the program.
        Dispatch(*event, window);
    }
    // The flush makes the window go before the call returns, not at the next request.
    xcb_destroy_window(connection_, window);
    xcb_flush(connection_);
}

}  // namespace vantrel::x11
