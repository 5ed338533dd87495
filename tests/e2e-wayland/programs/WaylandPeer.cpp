// Another program on the Wayland desktop, for the end-to-end tests: one
// window painted with a fixed noise pattern that logs, one line each, what
// the seat sends it: keyboard and pointer focus, keys and buttons. A test
// reads the log to see whether the tool's overlay holds the keyboard and
// whether a click meant for the tool reached the window beneath.
//
//   WaylandPeer fullscreen        a fullscreen window
//   WaylandPeer WIDTHxHEIGHT      a window of that fixed size (sway floats it)
//
// Lines: "configured W H", "keyboard enter|leave", "pointer enter|leave",
// "button CODE press|release", "key CODE press|release". Ends when the
// compositor goes away.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "TestClient.h"

namespace {

using namespace vantrel::e2e;

struct Peer {
    Client client;
    Window window;
    wl_buffer* buffer = nullptr;
    bool fullscreen = false;
    int fixedWidth = 0;
    int fixedHeight = 0;
    int pendingWidth = 0;
    int pendingHeight = 0;
    int bufferWidth = 0;
    int bufferHeight = 0;
};

// A pattern that no two neighbouring pixels share, so that a crop shifted by
// one pixel differs from the true one.
std::uint32_t NoiseAt(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h & 0xFFFFFFu;
}

// Pointer -------------------------------------------------------------------------------

void PointerEnter(void*, wl_pointer*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t) {
    Log("pointer enter");
}
void PointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {
    Log("pointer leave");
}
void PointerMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
void PointerButton(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t button,
                   std::uint32_t state) {
    Log("button " + std::to_string(button) +
        (state == WL_POINTER_BUTTON_STATE_PRESSED ? " press" : " release"));
}
void PointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void PointerAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

const wl_pointer_listener kPointerListener = {
    PointerEnter, PointerLeave,      PointerMotion,   PointerButton,       PointerAxis,
    PointerFrame, PointerAxisSource, PointerAxisStop, PointerAxisDiscrete, PointerAxisValue120,
};

// Keyboard ------------------------------------------------------------------------------

void KeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {
    Log("keyboard enter");
}
void KeyboardKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                 std::uint32_t state) {
    Log("key " + std::to_string(key) +
        (state == WL_KEYBOARD_KEY_STATE_PRESSED ? " press" : " release"));
}

const wl_keyboard_listener kKeyboardListener = {
    KeyboardKeymap, KeyboardEnter, KeyboardLeave, KeyboardKey, KeyboardModifiers, KeyboardRepeat,
};

// Window --------------------------------------------------------------------------------

void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                       wl_array*) {
    auto& peer = *static_cast<Peer*>(data);
    peer.pendingWidth = width;
    peer.pendingHeight = height;
}

const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                 ToplevelCapabilities};

// The size the compositor asks for, or ours when it leaves the choice to us.
// sway asks a fullscreen window for a size only once it has a first buffer.
constexpr int kFirstSize = 64;

void SurfaceConfigure(void* data, xdg_surface* shellSurface, std::uint32_t serial) {
    auto& peer = *static_cast<Peer*>(data);
    wl_surface* surface = peer.window.surface;
    xdg_surface_ack_configure(shellSurface, serial);
    const int width = peer.pendingWidth > 0  ? peer.pendingWidth
                      : peer.fixedWidth > 0  ? peer.fixedWidth
                      : peer.bufferWidth > 0 ? peer.bufferWidth
                                             : kFirstSize;
    const int height = peer.pendingHeight > 0  ? peer.pendingHeight
                       : peer.fixedHeight > 0  ? peer.fixedHeight
                       : peer.bufferHeight > 0 ? peer.bufferHeight
                                               : kFirstSize;
    if (peer.buffer && width == peer.bufferWidth && height == peer.bufferHeight) {
        wl_surface_commit(surface);
        return;
    }
    if (peer.buffer) wl_buffer_destroy(peer.buffer);
    peer.buffer = FilledBuffer(peer.client.shm, width, height, NoiseAt);
    peer.bufferWidth = width;
    peer.bufferHeight = height;
    wl_surface_attach(surface, peer.buffer, 0, 0);
    wl_surface_damage(surface, 0, 0, width, height);
    wl_surface_commit(surface);
    Log("configured " + std::to_string(width) + " " + std::to_string(height));
}
const xdg_surface_listener kSurfaceListener = {SurfaceConfigure};

bool ParseMode(Peer& peer, const char* mode) {
    if (std::strcmp(mode, "fullscreen") == 0) {
        peer.fullscreen = true;
        return true;
    }
    return std::sscanf(mode, "%dx%d", &peer.fixedWidth, &peer.fixedHeight) == 2 &&
           peer.fixedWidth > 0 && peer.fixedHeight > 0;
}

void CreateWindow(Peer& peer) {
    peer.window =
        CreateToplevel(peer.client, "vantrel-peer", kSurfaceListener, kToplevelListener, &peer);
    xdg_toplevel* toplevel = peer.window.toplevel;
    if (peer.fullscreen) {
        xdg_toplevel_set_fullscreen(toplevel, nullptr);
    } else {
        xdg_toplevel_set_min_size(toplevel, peer.fixedWidth, peer.fixedHeight);
        xdg_toplevel_set_max_size(toplevel, peer.fixedWidth, peer.fixedHeight);
    }
    wl_surface_commit(peer.window.surface);
}

}  // namespace

int main(int argc, char** argv) {
    Peer peer;
    if (argc != 2 || !ParseMode(peer, argv[1])) {
        std::fprintf(stderr, "usage: WaylandPeer fullscreen | WIDTHxHEIGHT\n");
        return 2;
    }
    peer.client.pointerListener = &kPointerListener;
    peer.client.keyboardListener = &kKeyboardListener;
    peer.client.owner = &peer;
    if (!Connect(peer.client, "WaylandPeer")) return 1;
    CreateWindow(peer);
    return RunUntilDisconnected(peer.client);
}
