/*
 * Binds the globals a Wayland display offers, keeps track of its outputs and drives the
 * connection's event flow. The constructor listens on the registry and makes two roundtrips: the
 * first learns the globals, binding most at once and only noting the seat, and the second gathers
 * each output's mode, scale, transform and xdg-output place. Wait is the core of the event flow:
 * it prepares a read, flushes, polls the display and an optional companion descriptor, reads,
 * dispatches, and then lets the companion run. WaitUntil and Roundtrip loop over it. MakeLayout
 * turns outputs, and optionally their captured sizes, into a Layout of buffer and logical
 * rectangles.
 */
#include "platform/wayland/Connection.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/Failure.h"
#include "platform/linux/Clock.h"
#include "platform/wayland/LayerShellProtocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-activation-v1-client-protocol.h"
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace vantrel::wayland {
namespace {

template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
        std::uint32_t offered, std::uint32_t wanted) {
    // Binds at the lower of the offered and wanted versions: a compositor offering version 6 of a
    // global wanted at 4 gets 4, and one offering 3 gets 3.
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, std::min(offered, wanted)));
}

// A read prepared on the display: read once, or cancelled when it goes.
class PreparedRead {
  public:
    // Constructed only after wl_display_prepare_read has succeeded, so a read is pending from the
    // start.
    explicit PreparedRead(wl_display* display) : display_(display) {}
    ~PreparedRead() { Cancel(); }
    PreparedRead(const PreparedRead&) = delete;
    PreparedRead& operator=(const PreparedRead&) = delete;

    bool Read() {
        // Cleared before reading because wl_display_read_events ends the prepared read whether it
        // succeeds or not, and a later cancel would then be wrong.
        pending_ = false;
        return wl_display_read_events(display_) >= 0;
    }
    void Cancel() {
        // Does nothing once read or already cancelled, so Wait's explicit Cancel and the
        // destructor's can both run.
        if (pending_) wl_display_cancel_read(display_);
        pending_ = false;
    }

  private:
    wl_display* display_;
    bool pending_ = true;
};

// xdg_wm_base checks that its client is alive.
void Ping(void* /*data*/, xdg_wm_base* base, std::uint32_t serial) {
    // Answers each ping with its serial; a client that does not answer may be judged unresponsive
    // by the compositor.
    xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener = {Ping};

// -- wl_output ------------------------------------------------------------------------

void OnGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                std::int32_t, const char*, const char*, std::int32_t transform) {
    // Only the transform is kept; position, physical size, make and model are ignored.
    static_cast<Output*>(data)->transform = transform;
}

void OutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width,
                std::int32_t height, std::int32_t) {
    // Outputs also list modes they are not using; only the current one describes what is shown.
    if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
    auto* output = static_cast<Output*>(data);
    output->modeWidth = width;
    output->modeHeight = height;
}

void OutputDone(void*, wl_output*) {}

void OutputScale(void* data, wl_output*, std::int32_t factor) {
    // Clamped to at least 1, so the division in MakeLayout never divides by zero or a negative
    // factor.
    static_cast<Output*>(data)->scale = std::max(factor, 1);
}

// Serves both the name and description slots of the listener; both texts are ignored.
void OutputText(void*, wl_output*, const char*) {}

// The order must follow wl_output's events: geometry, mode, done, scale, name, description.
const wl_output_listener kOutputListener = {OnGeometry,  OutputMode, OutputDone,
                                            OutputScale, OutputText, OutputText};

// -- xdg_output: the place and size that pointer coordinates use ---------------------

void LogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
    auto* output = static_cast<Output*>(data);
    output->logicalX = x;
    output->logicalY = y;
}

void LogicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
    auto* output = static_cast<Output*>(data);
    output->logicalWidth = width;
    output->logicalHeight = height;
    // Tells MakeLayout to use these values instead of deriving a place from the mode and scale.
    output->hasLogical = true;
}

void XdgOutputDone(void*, zxdg_output_v1*) {}

void XdgOutputName(void* data, zxdg_output_v1*, const char* name) {
    // A null name is stored as an empty string.
    static_cast<Output*>(data)->connector = name != nullptr ? name : "";
}

void XdgOutputDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {LogicalPosition, LogicalSize, XdgOutputDone,
                                                    XdgOutputName, XdgOutputDescription};

}  // namespace

Connection::Connection(wl_display* display)
    : owner_(display, wl_display_disconnect), display_(display) {
    registry_ = wl_display_get_registry(display_);
    // Static because the registry keeps the listener's address for the connection's whole life.
    static const wl_registry_listener listener = {Global, GlobalRemove};
    wl_registry_add_listener(registry_, &listener, this);
    Roundtrip();  // the globals
    // Outputs announced before the output manager were left without an xdg_output; DescribeOutput
    // skips any that already have one.
    if (outputManager != nullptr) {
        for (auto& output : outputs_) DescribeOutput(*output);
    }
    // Delivers the mode, scale, transform and xdg-output events that the first roundtrip's
    // bindings requested.
    Roundtrip();  // what the outputs tell
}

// Each xdg_output is destroyed before its wl_output, and the registry last; the flush sends the
// destroy requests before owner_ disconnects.
Connection::~Connection() {
    for (auto& output : outputs_) {
        if (output->xdgOutput != nullptr) zxdg_output_v1_destroy(output->xdgOutput);
        if (output->output != nullptr) wl_output_destroy(output->output);
    }
    if (decorations != nullptr) zxdg_decoration_manager_v1_destroy(decorations);
    if (activation != nullptr) xdg_activation_v1_destroy(activation);
    if (viewporter != nullptr) wp_viewporter_destroy(viewporter);
    if (screencopy != nullptr) zwlr_screencopy_manager_v1_destroy(screencopy);
    if (layerShell != nullptr) zwlr_layer_shell_v1_destroy(layerShell);
    if (outputManager != nullptr) zxdg_output_manager_v1_destroy(outputManager);
    if (wmBase != nullptr) xdg_wm_base_destroy(wmBase);
    if (seat != nullptr) wl_seat_destroy(seat);
    if (shm != nullptr) wl_shm_destroy(shm);
    if (subcompositor != nullptr) wl_subcompositor_destroy(subcompositor);
    if (compositor != nullptr) wl_compositor_destroy(compositor);
    if (registry_ != nullptr) wl_registry_destroy(registry_);
    wl_display_flush(display_);
}

void Connection::Global(void* data, wl_registry* registry, std::uint32_t name,
                        const char* interface, std::uint32_t version) {
    auto& self = *static_cast<Connection*>(data);
    const std::string offered = interface;
    if (offered == wl_compositor_interface.name) {
        self.compositor = Bind<wl_compositor>(registry, name, wl_compositor_interface, version, 4);
    } else if (offered == wl_subcompositor_interface.name) {
        self.subcompositor =
            Bind<wl_subcompositor>(registry, name, wl_subcompositor_interface, version, 1);
    } else if (offered == wl_shm_interface.name) {
        self.shm = Bind<wl_shm>(registry, name, wl_shm_interface, version, 1);
    } else if (offered == wl_seat_interface.name && self.seatName_ == 0) {
        self.seatName_ = name;
        self.seatVersion_ = version;
    } else if (offered == wl_output_interface.name) {
        self.AddOutput(name, version);
    } else if (offered == xdg_wm_base_interface.name) {
        self.wmBase = Bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, version, 1);
        // The listener is added at once so that no ping goes unanswered.
        xdg_wm_base_add_listener(self.wmBase, &kWmBaseListener, nullptr);
    } else if (offered == zxdg_output_manager_v1_interface.name) {
        self.outputManager = Bind<zxdg_output_manager_v1>(
            registry, name, zxdg_output_manager_v1_interface, version, 3);
        // Outputs that arrived before the manager get their xdg_output now.
        for (auto& output : self.outputs_) self.DescribeOutput(*output);
    } else if (offered == zwlr_layer_shell_v1_interface.name) {
        self.layerShell =
            Bind<zwlr_layer_shell_v1>(registry, name, zwlr_layer_shell_v1_interface, version, 4);
    } else if (offered == zwlr_screencopy_manager_v1_interface.name) {
        // Recorded with the same cap as the bind, so later code knows which requests the bound
        // manager has.
        self.screencopyVersion = std::min<std::uint32_t>(version, 3);
        self.screencopy = Bind<zwlr_screencopy_manager_v1>(
            registry, name, zwlr_screencopy_manager_v1_interface, version, 3);
    } else if (offered == wp_viewporter_interface.name) {
        self.viewporter = Bind<wp_viewporter>(registry, name, wp_viewporter_interface, version, 1);
    } else if (offered == zxdg_decoration_manager_v1_interface.name) {
        self.decorations = Bind<zxdg_decoration_manager_v1>(
            registry, name, zxdg_decoration_manager_v1_interface, version, 1);
    } else if (offered == xdg_activation_v1_interface.name) {
        self.activation =
            Bind<xdg_activation_v1>(registry, name, xdg_activation_v1_interface, version, 1);
    }
}

// An output that goes away takes no part in the layout any more.
void Connection::GlobalRemove(void* data, wl_registry* /*registry*/, std::uint32_t name) {
    // Only outputs are looked up here; the removal of any other global is ignored.
    auto& self = *static_cast<Connection*>(data);
    auto& outputs = self.outputs_;
    const auto gone = std::find_if(outputs.begin(), outputs.end(),
                                   [name](const auto& output) { return output->name == name; });
    if (gone == outputs.end()) return;
    Output& output = **gone;
    if (output.xdgOutput != nullptr) zxdg_output_v1_destroy(output.xdgOutput);
    wl_output_destroy(output.output);
    output.xdgOutput = nullptr;
    output.output = nullptr;
    output.removed = true;
    // The Output object moves to removedOutputs_ rather than being freed, so pointers handed out
    // earlier still reach a live object marked removed.
    self.removedOutputs_.push_back(std::move(*gone));
    outputs.erase(gone);
}

void Connection::AddOutput(std::uint32_t name, std::uint32_t version) {
    auto output = std::make_unique<Output>();
    output->name = name;
    // Capped at version 2, so this output never sends name or description events; the connector
    // name comes from xdg-output.
    output->output = Bind<wl_output>(registry_, name, wl_output_interface, version, 2);
    wl_output_add_listener(output->output, &kOutputListener, output.get());
    if (outputManager != nullptr) DescribeOutput(*output);
    outputs_.push_back(std::move(output));
}

void Connection::DescribeOutput(Output& output) {
    // Called from the constructor, from Global and from AddOutput; the early return makes repeated
    // calls harmless.
    if (output.xdgOutput != nullptr) return;
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(outputManager, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutputListener, &output);
}

// -- The event flow ----------------------------------------------------------------------

void Connection::Roundtrip() {
    // The sync callback fires only after the compositor has handled every earlier request, so
    // their answers are dispatched before done turns true.
    bool done = false;
    static const wl_callback_listener kDone = {
        [](void* data, wl_callback* /*callback*/, std::uint32_t /*serial*/) {
            *static_cast<bool*>(data) = true;
        }};
    // Destroyed however the wait ends: no answer may reach `done` later.
    const std::unique_ptr<wl_callback, void (*)(wl_callback*)> sync(wl_display_sync(display_),
                                                                    wl_callback_destroy);
    wl_callback_add_listener(sync.get(), &kDone, &done);
    // A timeout of -1 means it waits without limit.
    WaitUntil([&done] { return done; }, -1);
}

void Connection::Flush() {
    // A full socket makes the flush fail with EAGAIN; the loop waits until the socket is writable
    // and tries again. Any error the display has recorded is turned into a Failure afterwards.
    while (wl_display_flush(display_) < 0 && errno == EAGAIN) {
        WaitOn(POLLOUT, -1, -1);
    }
    CheckAlive();
}

void Connection::WaitOn(short events, int otherFd, int timeoutMs) const {
    const int fd = wl_display_get_fd(display_);
    // A waiter_ that is set does the waiting instead of poll. In both cases the result is ignored,
    // because the callers look at the descriptors again afterwards.
    if (waiter_) {
        waiter_(fd, events, otherFd, timeoutMs);
        return;
    }
    pollfd ready[2] = {{fd, events, 0}, {otherFd, POLLIN, 0}};  // poll skips a negative one
    poll(ready, 2, timeoutMs);
}

bool Connection::Wait(int timeoutMs) {
    int handledBefore = 0;
    // A read cannot be prepared while events are queued, so those are dispatched first and
    // counted.
    while (wl_display_prepare_read(display_) != 0) {
        const int handled = wl_display_dispatch_pending(display_);
        if (handled < 0) CheckAlive();
        handledBefore += std::max(handled, 0);
    }
    // Until it is read or cancelled, the prepared read stops every other
    // reader of the connection, libdecor included.
    PreparedRead read(display_);
    // Requests are sent before blocking, so the compositor can answer them during the wait.
    Flush();
    const int fd = wl_display_get_fd(display_);
    // A companion on the display's own descriptor is served by the read below.
    const int otherFd = companion_.dispatch && companion_.fd != fd ? companion_.fd : -1;
    // What was just dispatched may be what the caller waits for.
    if (handledBefore == 0) WaitOn(POLLIN, otherFd, timeoutMs);
    // Only to learn what came: the waiter may have returned early.
    pollfd in[2] = {{fd, POLLIN, 0}, {otherFd, POLLIN, 0}};  // poll skips a negative one
    const int ready = poll(in, 2, 0);
    // Reads on hangup or error too, so that wl_display_read_events reports the failure.
    if (ready > 0 && (in[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        if (!read.Read()) CheckAlive();
    }
    // Releases the prepared read if it was not used, letting other readers of the display go on.
    read.Cancel();
    const int handled = wl_display_dispatch_pending(display_);
    CheckAlive();
    // A hangup that brought no events at all means the compositor is gone.
    if ((in[0].revents & (POLLHUP | POLLERR)) != 0 && handled <= 0) {
        throw Failure(FailureNumber::InternalError,
                      "The connection to the Wayland compositor was lost");
    }
    // Only now: the companion may read from the display itself, which must
    // not happen while this wait holds a read prepared.
    // One that fails is dropped: a library that has failed works no further.
    if (companion_.dispatch) {
        try {
            // The companion is told whether its own descriptor was readable.
            companion_.dispatch((in[1].revents & POLLIN) != 0);
        } catch (...) {
            companion_ = {};
            throw;
        }
    }
    // True when any event was dispatched during this call.
    return handledBefore + handled > 0;
}

bool Connection::WaitUntil(const std::function<bool()>& done, int mostMs) {
    // A negative mostMs waits without limit; in that case the deadline is computed but never used.
    const std::int64_t deadline = posix::NowMs() + mostMs;
    while (!done()) {
        int left = -1;
        if (mostMs >= 0) {
            // With mostMs 100 and 60 ms already gone, left is 40. Once the deadline has passed,
            // left is 0 and the call returns false without waiting again.
            left = static_cast<int>(std::max<std::int64_t>(deadline - posix::NowMs(), 0));
            if (left == 0) return false;
        }
        Wait(left);
    }
    return true;
}

void Connection::CheckAlive() const {
    // wl_display_get_error returns an errno value, which strerror turns into the message.
    const int error = wl_display_get_error(display_);
    if (error == 0) return;
    throw Failure(FailureNumber::InternalError,
                  std::string("The connection to the Wayland compositor was lost (") +
                      std::strerror(error) + ")");
}

// -- The layout ------------------------------------------------------------------------------

std::vector<Output*> Connection::Outputs() const {
    // Holds only current outputs, not removed ones; the connection keeps owning them.
    std::vector<Output*> there;
    for (const auto& output : outputs_) there.push_back(output.get());
    return there;
}

Output* Connection::OutputNamed(std::uint32_t name) const {
    for (const auto& output : outputs_) {
        // Removed outputs are not found, so their names give nullptr.
        if (output->name == name) return output.get();
    }
    return nullptr;
}

Layout Connection::MakeLayout(const std::vector<Output*>& outputs,
                              const std::vector<std::pair<int, int>>& trueSizes) {
    std::vector<OutputGeometry> geometry;
    // trueSizes runs parallel to outputs; an output without an entry gets its buffer size from the
    // mode.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        const Output& output = *outputs[i];
        OutputGeometry place;
        place.name = output.name;
        // The mode is the device's: a turned output shows it on its side.
        const bool swapped = SwapsSides(output.transform);
        // A 1920 x 1080 mode turned by 90 degrees is shown as 1080 x 1920; at scale 2 without
        // xdg-output, that gives a logical size of 540 x 960.
        const int shownWidth = swapped ? output.modeHeight : output.modeWidth;
        const int shownHeight = swapped ? output.modeWidth : output.modeHeight;
        place.bufferWidth = i < trueSizes.size() ? trueSizes[i].first : shownWidth;
        place.bufferHeight = i < trueSizes.size() ? trueSizes[i].second : shownHeight;
        if (output.hasLogical) {
            place.logicalX = output.logicalX;
            place.logicalY = output.logicalY;
            place.logicalWidth = output.logicalWidth;
            place.logicalHeight = output.logicalHeight;
        } else {
            // Without xdg-output: the mode divided by the scale, side by side.
            place.logicalWidth = shownWidth / output.scale;
            place.logicalHeight = shownHeight / output.scale;
            // Places the output right of the furthest right edge before it: after an output at x 0
            // that is 960 wide, the next one starts at 960. logicalY is left untouched.
            for (const OutputGeometry& before : geometry) {
                place.logicalX = std::max(place.logicalX, before.logicalX + before.logicalWidth);
            }
        }
        geometry.push_back(place);
    }
    return Layout(std::move(geometry));
}

wl_seat* Connection::BindSeat(const wl_seat_listener* listener, void* data) {
    // Binds the first seat once, at version 5 at most. Returns nullptr if no seat was announced. A
    // later call returns the existing seat and never adds its own listener.
    if (seatName_ == 0 || seat != nullptr) return seat;
    seat = Bind<wl_seat>(registry_, seatName_, wl_seat_interface, seatVersion_, 5);
    wl_seat_add_listener(seat, listener, data);
    return seat;
}

int Connection::BufferScaleForWindows() const {
    int scale = 1;
    // Takes the densest current output: with outputs at scales 1 and 2 the result is 2, and with
    // no outputs it is 1.
    for (const auto& output : outputs_) scale = std::max(scale, output->scale);
    return scale;
}

}  // namespace vantrel::wayland
