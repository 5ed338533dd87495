// Shows one window decorated by libdecor through the program's own loader:
// a fixed content size filled with one colour and a title. Prints
// "configured", then waits for a line on standard input, takes the window
// down, prints "closed" and ends. Any failure: a message and status 1.
//
//   DecoratedWindow TITLE WIDTH HEIGHT RRGGBB
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <poll.h>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>

#include "common/Failure.h"
#include "platform/wayland/Decor.h"

namespace {

using vantrel::wayland::Decor;

struct Globals {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t) {
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_compositor_interface.name) == 0) {
        globals->compositor = static_cast<wl_compositor*>(
            wl_registry_bind(registry, name, &wl_compositor_interface, 1));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        globals->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    }
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

// One XRGB buffer of one colour.
wl_buffer* SolidBuffer(wl_shm* shm, int width, int height, std::uint32_t rgb) {
    const int stride = width * 4;
    const int size = stride * height;
    const int fd = memfd_create("decorated-window", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, size) != 0) return nullptr;
    void* memory =
        mmap(nullptr, static_cast<std::size_t>(size), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) return nullptr;
    auto* pixels = static_cast<std::uint32_t*>(memory);
    for (int i = 0; i < width * height; ++i) pixels[i] = 0xFF000000u | rgb;
    munmap(memory, static_cast<std::size_t>(size));
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, size);
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

// Dispatches until `done` holds or standard input has a line (when
// `orInput`), for 30 seconds at most.
bool DispatchUntil(Decor& decor, const bool& done, bool orInput) {
    for (int round = 0; round < 300 && !done; ++round) {
        decor.Dispatch();  // sends what is queued too
        pollfd ready[2] = {{decor.Fd(), POLLIN, 0}, {orInput ? STDIN_FILENO : -1, POLLIN, 0}};
        poll(ready, 2, 100);
        if ((ready[1].revents & POLLIN) != 0) return true;
    }
    decor.Dispatch();
    return done;
}

int Run(const std::string& title, int width, int height, std::uint32_t rgb) {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::cerr << "no Wayland display\n";
        return 1;
    }
    Globals globals;
    const wl_registry_listener listener{OnGlobal, OnGlobalRemove};
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &listener, &globals);
    wl_display_roundtrip(display);
    if (globals.compositor == nullptr || globals.shm == nullptr) {
        std::cerr << "the compositor offers no wl_compositor or wl_shm\n";
        return 1;
    }
    wl_buffer* buffer = SolidBuffer(globals.shm, width, height, rgb);
    if (buffer == nullptr) {
        std::cerr << "no shared memory\n";
        return 1;
    }
    wl_surface* surface = wl_compositor_create_surface(globals.compositor);
    {
        Decor decor(display);
        std::unique_ptr<Decor::Window> window;
        bool configured = false;
        Decor::Events events;
        events.configured = [&] {
            wl_surface_attach(surface, buffer, 0, 0);
            wl_surface_damage(surface, 0, 0, width, height);
            wl_surface_commit(surface);
            if (!configured) {
                const bool toplevel = window && window->Toplevel() != nullptr;
                std::cout << (toplevel ? "configured" : "configured without a toplevel")
                          << std::endl;
            }
            configured = true;
        };
        events.commit = [&] { wl_surface_commit(surface); };
        window = decor.Decorate(surface, title, width, height, events);
        if (!DispatchUntil(decor, configured, false)) {
            std::cerr << "no configuration came\n";
            return 1;
        }
        const bool stop = false;
        if (!DispatchUntil(decor, stop, true)) {
            std::cerr << "no line came on standard input\n";
            return 1;
        }
        window.reset();
        wl_display_roundtrip(display);
    }
    wl_surface_destroy(surface);
    wl_buffer_destroy(buffer);
    wl_display_roundtrip(display);
    std::cout << "closed" << std::endl;
    wl_shm_destroy(globals.shm);
    wl_compositor_destroy(globals.compositor);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: DecoratedWindow TITLE WIDTH HEIGHT RRGGBB\n";
        return 2;
    }
    try {
        return Run(argv[1], std::stoi(argv[2]), std::stoi(argv[3]),
                   static_cast<std::uint32_t>(std::stoul(argv[4], nullptr, 16)));
    } catch (const vantrel::Failure& failure) {
        std::cerr << failure.Description() << '\n';
        return 1;
    }
}
