// What the Wayland test programs that show a small window of their own share:
// the connection with the globals such a window needs, the seat's devices,
// the toplevel, a buffer of pixels, a log line, and the listeners' parts
// that only acknowledge or ignore. Each program adds what it listens for.
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>

#include "xdg-shell-client-protocol.h"

namespace vantrel::e2e {

// The globals and the seat's devices. A device is made when the seat offers
// it and the program has set its listener, which gets `owner` as its data;
// every global not bound here is offered to `otherGlobal`, with `owner`.
struct Client {
    wl_display* display = nullptr;
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    xdg_wm_base* shell = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    wl_keyboard* keyboard = nullptr;
    const wl_pointer_listener* pointerListener = nullptr;
    const wl_keyboard_listener* keyboardListener = nullptr;
    void* owner = nullptr;
    void (*otherGlobal)(void* owner, wl_registry* registry, std::uint32_t name,
                        const std::string& interface) = nullptr;
};

// One line on standard output, at once: the tests read it while we run.
inline void Log(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

template <typename Proxy>
Proxy* Bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
            std::uint32_t version) {
    return static_cast<Proxy*>(wl_registry_bind(registry, name, &interface, version));
}

// A buffer of width×height XRGB pixels, the colour of each pixel(x, y); null
// when no shared memory can be had.
template <typename Pixel>
wl_buffer* FilledBuffer(wl_shm* shm, int width, int height, Pixel pixel) {
    const int stride = width * 4;
    const std::size_t size = static_cast<std::size_t>(stride) * static_cast<std::size_t>(height);
    const int fd = memfd_create("vantrel-test-window", MFD_CLOEXEC);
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
                pixel(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    munmap(memory, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

// Keyboard: the parts every program's listener has alike.
inline void KeyboardKeymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) {
    close(fd);
}
inline void KeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {
    Log("keyboard leave");
}
inline void KeyboardModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
                              std::uint32_t, std::uint32_t) {}
inline void KeyboardRepeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

// Seat ----------------------------------------------------------------------------------

inline void SeatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    auto& client = *static_cast<Client*>(data);
    if ((capabilities & WL_SEAT_CAPABILITY_POINTER) && client.pointerListener != nullptr &&
        client.pointer == nullptr) {
        client.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(client.pointer, client.pointerListener, client.owner);
    }
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && client.keyboardListener != nullptr &&
        client.keyboard == nullptr) {
        client.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(client.keyboard, client.keyboardListener, client.owner);
    }
}
inline void SeatName(void*, wl_seat*, const char*) {}
inline constexpr wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

// Shell ---------------------------------------------------------------------------------

inline void ShellPing(void*, xdg_wm_base* shell, std::uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}
inline constexpr xdg_wm_base_listener kShellListener = {ShellPing};

inline void ToplevelClose(void*, xdg_toplevel*) {}
inline void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
inline void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

// Registry ------------------------------------------------------------------------------

inline void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                   std::uint32_t version) {
    auto& client = *static_cast<Client*>(data);
    const std::string which = interface;
    if (which == wl_compositor_interface.name) {
        client.compositor = Bind<wl_compositor>(registry, name, wl_compositor_interface, 4);
    } else if (which == wl_shm_interface.name) {
        client.shm = Bind<wl_shm>(registry, name, wl_shm_interface, 1);
    } else if (which == xdg_wm_base_interface.name) {
        client.shell = Bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, 1);
        xdg_wm_base_add_listener(client.shell, &kShellListener, &client);
    } else if (which == wl_seat_interface.name && client.seat == nullptr) {
        client.seat = Bind<wl_seat>(registry, name, wl_seat_interface, std::min(version, 5u));
        wl_seat_add_listener(client.seat, &kSeatListener, &client);
    } else if (client.otherGlobal != nullptr) {
        client.otherGlobal(client.owner, registry, name, which);
    }
}
inline void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
inline constexpr wl_registry_listener kRegistryListener = {Global, GlobalRemove};

// Connects to the compositor of WAYLAND_DISPLAY and binds the globals; false,
// with a line on standard error that starts with `program`, when there is no
// display or it lacks one of those a window needs.
inline bool Connect(Client& client, const char* program) {
    client.display = wl_display_connect(nullptr);
    if (client.display == nullptr) {
        std::fprintf(stderr, "%s: no Wayland display\n", program);
        return false;
    }
    wl_registry* registry = wl_display_get_registry(client.display);
    wl_registry_add_listener(registry, &kRegistryListener, &client);
    wl_display_roundtrip(client.display);
    if (client.compositor == nullptr || client.shm == nullptr || client.shell == nullptr) {
        std::fprintf(stderr, "%s: the compositor lacks wl_compositor, wl_shm or xdg_wm_base\n",
                     program);
        return false;
    }
    return true;
}

struct Window {
    wl_surface* surface = nullptr;
    xdg_surface* shellSurface = nullptr;
    xdg_toplevel* toplevel = nullptr;
};

// A toplevel whose title and application id are `name`, its listeners given
// `owner`; the caller sets what else it wants and commits the surface.
inline Window CreateToplevel(const Client& client, const char* name,
                             const xdg_surface_listener& surfaceListener,
                             const xdg_toplevel_listener& toplevelListener, void* owner) {
    Window window;
    window.surface = wl_compositor_create_surface(client.compositor);
    window.shellSurface = xdg_wm_base_get_xdg_surface(client.shell, window.surface);
    xdg_surface_add_listener(window.shellSurface, &surfaceListener, owner);
    window.toplevel = xdg_surface_get_toplevel(window.shellSurface);
    xdg_toplevel_add_listener(window.toplevel, &toplevelListener, owner);
    xdg_toplevel_set_title(window.toplevel, name);
    xdg_toplevel_set_app_id(window.toplevel, name);
    return window;
}

// Serves the window until the compositor goes away.
inline int RunUntilDisconnected(const Client& client) {
    while (wl_display_dispatch(client.display) != -1) {
    }
    return 0;
}

}  // namespace vantrel::e2e
