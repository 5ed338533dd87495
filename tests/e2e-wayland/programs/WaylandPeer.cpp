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
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "xdg-shell-client.h"

namespace {

struct Peer {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    wl_keyboard* keyboard = nullptr;
    wl_surface* surface = nullptr;
    xdg_surface* shellSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
    wl_buffer* buffer = nullptr;
    bool fullscreen = false;
    int fixedWidth = 0;
    int fixedHeight = 0;
    int pendingWidth = 0;
    int pendingHeight = 0;
    int bufferWidth = 0;
    int bufferHeight = 0;
};

void Log(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// A pattern that no two neighbouring pixels share, so that a crop shifted by
// one pixel differs from the true one.
std::uint32_t NoiseAt(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h & 0xFFFFFFu;
}

wl_buffer* PaintedBuffer(Peer& peer, int width, int height) {
    const int stride = width * 4;
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    const int fd = memfd_create("vantrel-peer", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) return nullptr;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    auto* pixels = static_cast<std::uint32_t*>(memory);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[y * width + x] =
                NoiseAt(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    munmap(memory, size);
    wl_shm_pool* pool = wl_shm_create_pool(peer.shm, fd, static_cast<std::int32_t>(size));
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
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

void KeyboardKeymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) {
    close(fd);
}
void KeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {
    Log("keyboard enter");
}
void KeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {
    Log("keyboard leave");
}
void KeyboardKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                 std::uint32_t state) {
    Log("key " + std::to_string(key) +
        (state == WL_KEYBOARD_KEY_STATE_PRESSED ? " press" : " release"));
}
void KeyboardModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
                       std::uint32_t, std::uint32_t) {}
void KeyboardRepeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

const wl_keyboard_listener kKeyboardListener = {
    KeyboardKeymap, KeyboardEnter, KeyboardLeave, KeyboardKey, KeyboardModifiers, KeyboardRepeat,
};

// Seat ----------------------------------------------------------------------------------

void SeatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    auto& peer = *static_cast<Peer*>(data);
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && !peer.pointer) {
        peer.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(peer.pointer, &kPointerListener, &peer);
    }
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && !peer.keyboard) {
        peer.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(peer.keyboard, &kKeyboardListener, &peer);
    }
}
void SeatName(void*, wl_seat*, const char*) {}

const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

// Shell ---------------------------------------------------------------------------------

void ShellPing(void*, xdg_wm_base* shell, std::uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener kShellListener = {ShellPing};

void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height,
                       wl_array*) {
    auto& peer = *static_cast<Peer*>(data);
    peer.pendingWidth = width;
    peer.pendingHeight = height;
}
void ToplevelClose(void*, xdg_toplevel*) {}
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                 ToplevelCapabilities};

// The size the compositor asks for, or ours when it leaves the choice to us.
// sway asks a fullscreen window for a size only once it has a first buffer.
constexpr int kFirstSize = 64;

void SurfaceConfigure(void* data, xdg_surface* shellSurface, std::uint32_t serial) {
    auto& peer = *static_cast<Peer*>(data);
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
        wl_surface_commit(peer.surface);
        return;
    }
    if (peer.buffer) wl_buffer_destroy(peer.buffer);
    peer.buffer = PaintedBuffer(peer, width, height);
    peer.bufferWidth = width;
    peer.bufferHeight = height;
    wl_surface_attach(peer.surface, peer.buffer, 0, 0);
    wl_surface_damage(peer.surface, 0, 0, width, height);
    wl_surface_commit(peer.surface);
    Log("configured " + std::to_string(width) + " " + std::to_string(height));
}
const xdg_surface_listener kSurfaceListener = {SurfaceConfigure};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
    auto& peer = *static_cast<Peer*>(data);
    const std::string which = interface;
    if (which == wl_compositor_interface.name) {
        peer.compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 4));
    } else if (which == wl_shm_interface.name) {
        peer.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (which == xdg_wm_base_interface.name) {
        peer.shell =
            static_cast<xdg_wm_base*>(wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
        xdg_wm_base_add_listener(peer.shell, &kShellListener, &peer);
    } else if (which == wl_seat_interface.name && !peer.seat) {
        const std::uint32_t wanted = version < 5 ? version : 5;
        peer.seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, wanted));
        wl_seat_add_listener(peer.seat, &kSeatListener, &peer);
    }
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

bool ParseMode(Peer& peer, const char* mode) {
    if (std::strcmp(mode, "fullscreen") == 0) {
        peer.fullscreen = true;
        return true;
    }
    return std::sscanf(mode, "%dx%d", &peer.fixedWidth, &peer.fixedHeight) == 2 &&
           peer.fixedWidth > 0 && peer.fixedHeight > 0;
}

void CreateWindow(Peer& peer) {
    peer.surface = wl_compositor_create_surface(peer.compositor);
    peer.shellSurface = xdg_wm_base_get_xdg_surface(peer.shell, peer.surface);
    xdg_surface_add_listener(peer.shellSurface, &kSurfaceListener, &peer);
    peer.toplevel = xdg_surface_get_toplevel(peer.shellSurface);
    xdg_toplevel_add_listener(peer.toplevel, &kToplevelListener, &peer);
    xdg_toplevel_set_title(peer.toplevel, "vantrel-peer");
    xdg_toplevel_set_app_id(peer.toplevel, "vantrel-peer");
    if (peer.fullscreen) {
        xdg_toplevel_set_fullscreen(peer.toplevel, nullptr);
    } else {
        xdg_toplevel_set_min_size(peer.toplevel, peer.fixedWidth, peer.fixedHeight);
        xdg_toplevel_set_max_size(peer.toplevel, peer.fixedWidth, peer.fixedHeight);
    }
    wl_surface_commit(peer.surface);
}

}  // namespace

int main(int argc, char** argv) {
    Peer peer;
    if (argc != 2 || !ParseMode(peer, argv[1])) {
        std::fprintf(stderr, "usage: WaylandPeer fullscreen | WIDTHxHEIGHT\n");
        return 2;
    }
    peer.display = wl_display_connect(nullptr);
    if (!peer.display) {
        std::fprintf(stderr, "WaylandPeer: no Wayland display\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(peer.display);
    wl_registry_add_listener(registry, &kRegistryListener, &peer);
    wl_display_roundtrip(peer.display);
    if (!peer.compositor || !peer.shm || !peer.shell) {
        std::fprintf(stderr,
                     "WaylandPeer: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n");
        return 1;
    }
    CreateWindow(peer);
    while (wl_display_dispatch(peer.display) != -1) {
    }
    return 0;
}
