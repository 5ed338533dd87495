// The X11 side of the benchmark driver: the grab probe, the tool's window,
// input through XTEST.
#include <fcntl.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "Desk.h"

namespace bench {
namespace {

// Owns the single xcb connection the driver uses and turns X traffic into the Desk operations: the
// grab probe, the watch for the tool's overlay, and XTEST pointer input. Copying is deleted
// because the destructor disconnects.
class Display {
  public:
    // A failed xcb_connect still hands back a connection object, which is why the error state is
    // checked rather than the pointer.
    Display() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) != 0) Fail("cannot open the X display");
        // The tool starts after us and must not inherit our connection.
        fcntl(xcb_get_file_descriptor(connection_), F_SETFD, FD_CLOEXEC);
        // Only the first screen is used; its root, width and height feed every later request and
        // the overlay test.
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        // Tools may grab the server; our requests must still be served.
        xcb_test_grab_control(connection_, 1);
        pidAtom_ = InternAtom("_NET_WM_PID");
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display() { xcb_disconnect(connection_); }

    int Fd() const { return xcb_get_file_descriptor(connection_); }

    // The answer "already grabbed" to a grab that we drop at once means that
    // another client holds the pointer. Both requests go out in one write.
    bool PointerHeldByOther() {
        // With owner_events 0 and an empty event mask, the grab exists only to learn its status,
        // and the ungrab that follows releases it if it succeeded.
        const auto cookie =
            xcb_grab_pointer(connection_, 0, screen_->root, 0, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        std::unique_ptr<xcb_grab_pointer_reply_t, decltype(&std::free)> reply(
            xcb_grab_pointer_reply(connection_, cookie, nullptr), &std::free);
        if (!reply) Fail("the X connection broke");
        return reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    }

    // SubstructureNotify on the root delivers MapNotify and ConfigureNotify for its children, the
    // top-level windows; a mask of 0 stops them. The flush makes the change take effect before the
    // caller goes on.
    void WatchTopLevelWindows(bool watch) {
        const std::uint32_t mask = watch ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : 0;
        xcb_change_window_attributes(connection_, screen_->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        // Events already queued when the mask was cleared still arrive; this flag lets
        // OverlayOfProcessShown drain them without inspecting them.
        watching_ = watch;
    }

    // Reads the pending events (always, or the connection stays readable);
    // true when, while top-level windows are watched, a mapped window of the
    // process covers the screen but its last column and row.
    bool OverlayOfProcessShown(pid_t pid) {
        bool shown = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The high bit marks events sent by another client; masking it lets those count as map
            // and configure notices too.
            const auto type = event->response_type & 0x7f;
            xcb_window_t window = XCB_NONE;
            if (type == XCB_MAP_NOTIFY)
                window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            if (type == XCB_CONFIGURE_NOTIFY)
                window = reinterpret_cast<xcb_configure_notify_event_t*>(event)->window;
            std::free(event);
            // After the first match, later events are only drained, sparing three round trips
            // each.
            if (watching_ && window != XCB_NONE && !shown && IsOverlay(window, pid)) shown = true;
        }
        // xcb_poll_for_event also returns null once the connection has died, so the end of the
        // loop alone does not tell the two apart.
        if (xcb_connection_has_error(connection_) != 0) Fail("the X connection broke");
        return shown;
    }

    void Move(Point point) {
        // Root-relative and truncated to the 16 bits the protocol carries; nothing goes out until
        // Flush.
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root,
                            static_cast<std::int16_t>(point.x), static_cast<std::int16_t>(point.y),
                            0);
    }
    void Button(bool press) {
        xcb_test_fake_input(connection_, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1,
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    void Flush() { xcb_flush(connection_); }

  private:
    xcb_atom_t InternAtom(const char* name) {
        const auto cookie =
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
        return reply ? reply->atom : XCB_NONE;
    }

    bool IsOverlay(xcb_window_t window, pid_t pid) {
        // All three requests go out before any reply is awaited, so the check costs one round
        // trip.
        const auto attributes = xcb_get_window_attributes(connection_, window);
        const auto geometry = xcb_get_geometry(connection_, window);
        const auto property =
            xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1);
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> state(
            xcb_get_window_attributes_reply(connection_, attributes, nullptr), &std::free);
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> box(
            xcb_get_geometry_reply(connection_, geometry, nullptr), &std::free);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> owner(
            xcb_get_property_reply(connection_, property, nullptr), &std::free);
        if (!state || !box || !owner || xcb_get_property_value_length(owner.get()) != 4)
            return false;
        const auto ownerPid = *static_cast<std::uint32_t*>(xcb_get_property_value(owner.get()));
        // Geometry is relative to the parent, which for a child of the root is the screen: on a
        // 1920x1080 screen the window must be exactly 1919x1079 at 0,0.
        return state->map_state == XCB_MAP_STATE_VIEWABLE &&
               ownerPid == static_cast<std::uint32_t>(pid) && box->x == 0 && box->y == 0 &&
               box->width == screen_->width_in_pixels - 1 &&
               box->height == screen_->height_in_pixels - 1;
    }

    xcb_connection_t* connection_;
    xcb_screen_t* screen_ = nullptr;
    xcb_atom_t pidAtom_ = XCB_NONE;
    bool watching_ = false;
};

// Chooses between two readiness signals: the tool's pointer grab, probed on a timer, or the tool's
// near-full-screen window, learned from root events.
class XDesk final : public Desk {
  public:
    explicit XDesk(bool byGrab) : byGrab_(byGrab) {}

    void BeforeStart() override {
        // Watching begins before the tool starts, so its first map is not missed.
        if (!byGrab_) display_.WatchTopLevelWindows(true);
    }
    int Fd() const override { return display_.Fd(); }
    // The grab has no event: it is probed every half millisecond.
    Nanoseconds ProbeEvery() const override { return byGrab_ ? 500'000 : 0; }
    bool Ready(pid_t tool) override {
        // Called on every poll, even once ready, so pending events are always drained.
        const bool shown = display_.OverlayOfProcessShown(tool);
        if (ready_) return true;
        // In grab mode nothing is watched, so shown is false and only the probe decides; once set,
        // ready_ stays true.
        ready_ = byGrab_ ? display_.PointerHeldByOther() : shown;
        // Later configure events from other windows are then neither delivered nor inspected.
        if (ready_ && !byGrab_) display_.WatchTopLevelWindows(false);
        return ready_;
    }
    void Move(Point point) override { display_.Move(point); }
    void Button(bool press) override { display_.Button(press); }
    void Flush() override { display_.Flush(); }

  private:
    Display display_;
    bool byGrab_;
    bool ready_ = false;
};

}  // namespace

std::unique_ptr<Desk> MakeXDesk(bool byGrab) {
    return std::make_unique<XDesk>(byGrab);
}

}  // namespace bench
