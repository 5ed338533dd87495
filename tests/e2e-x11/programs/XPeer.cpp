// Another X client for the Linux end-to-end tests.
//   XPeer hold   takes the keyboard, prints "held" and keeps it until killed
//   XPeer probe  exits 0 when some other client holds the pointer, else 1
//   XPeer free   exits 0 when nobody holds the pointer or the keyboard, else 1
//   XPeer watch  prints "watching", then one line per top-level window event:
//                "map <id> override=<0|1> <width>x<height>+<x>+<y> name=<title>",
//                "unmap <id>" and "destroy <id>", in the order the server sent them
//   XPeer pixmap-bytes ID  prints how many bytes of pixmaps the server holds
//                for the client that made the window ID (X-Resource); 0 once
//                that client has closed its connection and nothing of it is kept
//   XPeer slow-red  covers the screen with an unmanaged window that has no
//                background and fills itself red only 60 ms after each
//                Expose, as a busy program would; prints "painted" after the
//                first fill and keeps repainting until killed
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

namespace {

xcb_atom_t Intern(xcb_connection_t* connection, const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

std::string TextProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr);
    if (reply == nullptr) return {};
    const std::string text(static_cast<const char*>(xcb_get_property_value(reply)),
                           static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    return text;
}

int Hold(xcb_connection_t* connection, xcb_window_t root) {
    xcb_grab_keyboard_reply_t* reply =
        xcb_grab_keyboard_reply(connection,
                                xcb_grab_keyboard(connection, 1, root, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr);
    const bool held = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    if (!held) {
        std::fputs("cannot take the keyboard\n", stderr);
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    for (;;) pause();
}

// The pointer grab and its release go out in one write, so that a probe
// never holds the pointer itself for longer than one request.
int Probe(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_grab_pointer_cookie_t cookie =
        xcb_grab_pointer(connection, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                         XCB_NONE, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    xcb_grab_pointer_reply_t* reply = xcb_grab_pointer_reply(connection, cookie, nullptr);
    const bool taken = reply != nullptr && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    std::free(reply);
    return taken ? 0 : 1;
}

// Both grabs succeed only when no other client holds either; they are
// released in the same write.
int Free(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_grab_pointer_cookie_t pointer =
        xcb_grab_pointer(connection, 0, root, 0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE,
                         XCB_NONE, XCB_CURRENT_TIME);
    const xcb_grab_keyboard_cookie_t keyboard = xcb_grab_keyboard(
        connection, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    xcb_grab_pointer_reply_t* pointerReply = xcb_grab_pointer_reply(connection, pointer, nullptr);
    xcb_grab_keyboard_reply_t* keyboardReply =
        xcb_grab_keyboard_reply(connection, keyboard, nullptr);
    const bool free = pointerReply != nullptr && keyboardReply != nullptr &&
                      pointerReply->status == XCB_GRAB_STATUS_SUCCESS &&
                      keyboardReply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(pointerReply);
    std::free(keyboardReply);
    return free ? 0 : 1;
}

void ReportMap(xcb_connection_t* connection, xcb_window_t window, bool override, xcb_atom_t netName,
               xcb_window_t root) {
    std::string name = TextProperty(connection, window, netName);
    if (name.empty()) name = TextProperty(connection, window, XCB_ATOM_WM_NAME);
    int x = 0, y = 0, width = 0, height = 0;
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    xcb_translate_coordinates_reply_t* place = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
    if (geometry != nullptr) {
        width = geometry->width;
        height = geometry->height;
    }
    if (place != nullptr) {
        x = place->dst_x;
        y = place->dst_y;
    }
    std::free(geometry);
    std::free(place);
    std::printf("map 0x%x override=%d %dx%d+%d+%d name=%s\n", window, override ? 1 : 0, width,
                height, x, y, name.c_str());
}

// Every window made on the root is followed wherever a window manager puts it.
int Watch(xcb_connection_t* connection, xcb_window_t root) {
    const xcb_atom_t netName = Intern(connection, "_NET_WM_NAME");
    const std::uint32_t mask[] = {XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY};
    xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, mask);
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    std::puts("watching");
    std::fflush(stdout);
    std::set<xcb_window_t> shown;
    std::set<xcb_window_t> gone;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        switch (event->response_type & 0x7F) {
            case XCB_CREATE_NOTIFY: {
                // Selected first, then asked: a map that came before the
                // selection shows in the answer, any later one as an event.
                const auto* created = reinterpret_cast<xcb_create_notify_event_t*>(event);
                const std::uint32_t own[] = {XCB_EVENT_MASK_STRUCTURE_NOTIFY};
                xcb_change_window_attributes(connection, created->window, XCB_CW_EVENT_MASK, own);
                xcb_get_window_attributes_reply_t* state = xcb_get_window_attributes_reply(
                    connection, xcb_get_window_attributes(connection, created->window), nullptr);
                if (state != nullptr && state->map_state != XCB_MAP_STATE_UNMAPPED &&
                    shown.insert(created->window).second) {
                    ReportMap(connection, created->window, state->override_redirect != 0, netName,
                              root);
                }
                std::free(state);
                break;
            }
            // The root and the window itself may both report one change.
            case XCB_MAP_NOTIFY: {
                const auto* mapped = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (shown.insert(mapped->window).second) {
                    ReportMap(connection, mapped->window, mapped->override_redirect != 0, netName,
                              root);
                }
                break;
            }
            case XCB_UNMAP_NOTIFY: {
                const auto* unmapped = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
                if (shown.erase(unmapped->window) > 0) {
                    std::printf("unmap 0x%x\n", unmapped->window);
                }
                break;
            }
            case XCB_DESTROY_NOTIFY: {
                const auto* destroyed = reinterpret_cast<xcb_destroy_notify_event_t*>(event);
                shown.erase(destroyed->window);
                if (gone.insert(destroyed->window).second) {
                    std::printf("destroy 0x%x\n", destroyed->window);
                }
                break;
            }
            default:
                break;
        }
        std::fflush(stdout);
        std::free(event);
    }
    return 0;
}

// QueryClientPixmapBytes of the X-Resource extension, whose binding is not
// installed: the request is a resource id, the reply starts with the bytes.
int PixmapBytes(xcb_connection_t* connection, xcb_window_t window) {
    static xcb_extension_t resource = {"X-Resource", 0};
    const std::uint32_t body[2] = {0, window};  // opcodes and length are filled in
    iovec parts[3] = {};
    parts[2].iov_base = const_cast<std::uint32_t*>(body);
    parts[2].iov_len = sizeof body;
    xcb_protocol_request_t request = {1, &resource, 3, 0};
    // Checked: an error comes back here instead of among the events.
    const unsigned int sequence =
        xcb_send_request(connection, XCB_REQUEST_CHECKED, parts + 2, &request);
    xcb_generic_error_t* error = nullptr;
    void* reply = xcb_wait_for_reply(connection, sequence, &error);
    if (reply == nullptr) {
        // The server names the id's client BadValue once no client of that
        // number is left: one that closed its connection, keeping nothing.
        const int code = error != nullptr ? error->error_code : -1;
        std::free(error);
        if (code == XCB_VALUE) {
            std::puts("0");
            return 0;
        }
        std::fprintf(stderr, "no answer from X-Resource (error %d)\n", code);
        return 1;
    }
    std::uint32_t words[4] = {};
    std::memcpy(words, reply, sizeof words);
    std::free(reply);
    std::printf("%llu\n", static_cast<unsigned long long>(words[2]) |
                              static_cast<unsigned long long>(words[3]) << 32);
    return 0;
}

// The server leaves whatever was on the screen inside a window without a
// background until its client draws there; this one draws late.
int SlowRed(xcb_connection_t* connection, const xcb_screen_t* screen) {
    const xcb_window_t window = xcb_generate_id(connection);
    const std::uint32_t values[] = {XCB_BACK_PIXMAP_NONE, 1, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0,
                      screen->width_in_pixels, screen->height_in_pixels, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    const xcb_gcontext_t red = xcb_generate_id(connection);
    xcb_alloc_color_reply_t* color = xcb_alloc_color_reply(
        connection, xcb_alloc_color(connection, screen->default_colormap, 0xFFFF, 0, 0), nullptr);
    const std::uint32_t fill[] = {color != nullptr ? color->pixel : 0, 0};
    std::free(color);
    xcb_create_gc(connection, red, window, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, fill);
    xcb_map_window(connection, window);
    xcb_flush(connection);
    bool first = true;
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
        const bool exposed = (event->response_type & 0x7F) == XCB_EXPOSE;
        std::free(event);
        if (!exposed) continue;
        const timespec busy{0, 60 * 1000000L};
        nanosleep(&busy, nullptr);
        const xcb_rectangle_t all{0, 0, screen->width_in_pixels, screen->height_in_pixels};
        xcb_poly_fill_rectangle(connection, window, red, 1, &all);
        std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
        if (first) {
            std::puts("painted");
            std::fflush(stdout);
            first = false;
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc >= 2 ? argv[1] : "";
    const bool withId = mode == "pixmap-bytes";
    if (argc != (withId ? 3 : 2) || (mode != "hold" && mode != "probe" && mode != "free" &&
                                     mode != "watch" && mode != "slow-red" && !withId)) {
        std::fputs("usage: XPeer hold|probe|free|watch|slow-red|pixmap-bytes ID\n", stderr);
        return 2;
    }
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection) != 0) {
        std::fputs("cannot connect to the X display\n", stderr);
        return 2;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t root = screen->root;
    int status = 0;
    if (mode == "hold") status = Hold(connection, root);
    if (mode == "probe") status = Probe(connection, root);
    if (mode == "free") status = Free(connection, root);
    if (mode == "watch") status = Watch(connection, root);
    if (mode == "slow-red") status = SlowRed(connection, screen);
    if (withId) {
        status =
            PixmapBytes(connection, static_cast<xcb_window_t>(std::strtoul(argv[2], nullptr, 0)));
    }
    xcb_disconnect(connection);
    return status;
}
