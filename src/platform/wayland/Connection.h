#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/wayland/Layout.h"

struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct xdg_wm_base;
struct zwlr_layer_shell_v1;
struct zwlr_screencopy_manager_v1;
struct wp_viewporter;
struct zxdg_decoration_manager_v1;
struct xdg_activation_v1;

namespace vantrel::wayland {

// One output with what the compositor told about it.
struct Output {
    std::uint32_t name = 0;  // the registry's
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    std::string connector;
    int scale = 1;         // wl_output's whole-number scale
    int transform = 0;     // wl_output's: how its own pixels are turned on the screen
    bool removed = false;  // the compositor took it away
    int modeWidth = 0, modeHeight = 0;
    int logicalX = 0, logicalY = 0, logicalWidth = 0, logicalHeight = 0;
    bool hasLogical = false;
};

// The connection to the compositor and the globals the program binds.
// Protocol objects made here live as long as the connection.
class Connection {
  public:
    // Takes over an open display; it is closed at the end.
    explicit Connection(wl_display* display);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    wl_display* Display() const { return display_; }

    // How the program waits for the compositor: until `displayFd` is ready
    // for `events` (POLLIN, or POLLOUT while the compositor is slow to
    // read), `otherFd` (-1: none) is readable, or `timeoutMs` (-1: no limit)
    // has passed, and always also for what must never be missed, such as a
    // signal that ends the run. It may return early: callers look again.
    using Waiter = std::function<void(int displayFd, short events, int otherFd, int timeoutMs)>;
    // Every wait of the connection goes through `waiter` from now on; until
    // it is set, a plain wait on the descriptors serves.
    void SetWaiter(Waiter waiter) { waiter_ = std::move(waiter); }

    // Sends what is queued and waits, for as long as it takes, until the
    // compositor has handled it, dispatching what arrives meanwhile.
    void Roundtrip();
    // Sends what is queued; waits only while the compositor reads too slowly.
    void Flush();
    // Dispatches what has arrived, then waits up to `timeoutMs` (-1: no
    // limit) for more and dispatches that too, the companion's last. False
    // when nothing came.
    bool Wait(int timeoutMs);
    // Waits and dispatches until `done` holds (true) or `mostMs` (-1: no
    // limit) have passed (false).
    bool WaitUntil(const std::function<bool()>& done, int mostMs);

    // A library that works on this connection with a dispatch of its own
    // (libdecor). After every wait its `dispatch` runs, told whether `fd`
    // became readable; a descriptor other than the connection's is waited
    // on beside it. `dispatch` may throw a failure the library reported;
    // the companion is dropped then.
    struct Companion {
        int fd = -1;
        std::function<void(bool readable)> dispatch;
    };
    void SetCompanion(Companion companion) { companion_ = std::move(companion); }
    // Fails once the compositor has gone or ended the connection.
    void CheckAlive() const;

    // The layout of `outputs` from their logical places and sizes, with
    // `trueSizes` (each output's true pixels, in the same order) or, when
    // empty, each output's mode turned as its transform says.
    static Layout MakeLayout(const std::vector<Output*>& outputs,
                             const std::vector<std::pair<int, int>>& trueSizes = {});
    // The layout of the outputs there now.
    Layout MakeLayout() const { return MakeLayout(Outputs()); }

    // The outputs there now. Outputs taken away later stay readable, marked
    // removed, as long as the connection: what was asked of them while they
    // were there may still be answered.
    std::vector<Output*> Outputs() const;
    // The output of that name while it is there; nullptr once it is gone.
    Output* OutputNamed(std::uint32_t name) const;
    // The buffer scale of the program's framed windows: the largest of the
    // outputs' whole-number scales (2 on an output at 1.5), so that they are
    // sharp wherever the compositor puts them. Not the overlay's scale, which
    // is the layout's true ratio of pixels to logical pixels.
    int BufferScaleForWindows() const;
    // Binds the first seat with the listener already in place; nullptr when
    // the compositor offers none.
    wl_seat* BindSeat(const wl_seat_listener* listener, void* data);

    wl_compositor* compositor = nullptr;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;
    // The seat is bound by whoever listens to it, so that its first events
    // are not lost: see BindSeat.
    wl_seat* seat = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zxdg_output_manager_v1* outputManager = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    zwlr_screencopy_manager_v1* screencopy = nullptr;
    std::uint32_t screencopyVersion = 0;
    wp_viewporter* viewporter = nullptr;
    zxdg_decoration_manager_v1* decorations = nullptr;
    xdg_activation_v1* activation = nullptr;

  private:
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void GlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    void AddOutput(std::uint32_t name, std::uint32_t version);
    void DescribeOutput(Output& output);
    // One wait on the display for `events`, beside `otherFd`.
    void WaitOn(short events, int otherFd, int timeoutMs) const;

    std::unique_ptr<wl_display, void (*)(wl_display*)> owner_;
    wl_display* display_;
    wl_registry* registry_ = nullptr;
    std::uint32_t seatName_ = 0, seatVersion_ = 0;
    std::vector<std::unique_ptr<Output>> outputs_;
    std::vector<std::unique_ptr<Output>> removedOutputs_;
    Companion companion_;
    Waiter waiter_;
};

}  // namespace vantrel::wayland
