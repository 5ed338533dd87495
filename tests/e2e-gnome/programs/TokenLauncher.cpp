// A launcher, for the GNOME end-to-end tests: a small window that, each time
// it gets the keyboard, asks the compositor for an activation token tied to
// that arrival (its surface, the seat and the enter event's serial), the
// token a launcher hands the program it starts in XDG_ACTIVATION_TOKEN.
// Mutter honours such a token only while the window still has the keyboard
// it had when the token was made.
//
// Lines on standard output: "keyboard enter", "keyboard leave",
// "token TOKEN". Ends when the compositor goes away.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "xdg-activation-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

constexpr int kSize = 64;
constexpr std::uint32_t kGrey = 0x808080;

struct Launcher {
    wl_compositor* compositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_keyboard* keyboard = nullptr;
    xdg_wm_base* shell = nullptr;
    xdg_activation_v1* activation = nullptr;
    wl_surface* surface = nullptr;
    wl_buffer* buffer = nullptr;
};

void Log(const std::string& line) {
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

wl_buffer* GreyBuffer(wl_shm* shm) {
    const int stride = kSize * 4;
    const std::size_t size = static_cast<std::size_t>(stride) * kSize;
    const int fd = memfd_create("vantrel-launcher", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0) return nullptr;
    void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    auto* pixels = static_cast<std::uint32_t*>(memory);
    for (std::size_t i = 0; i < size / 4; ++i) pixels[i] = kGrey;
    munmap(memory, size);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size));
    wl_buffer* buffer =
        wl_shm_pool_create_buffer(pool, 0, kSize, kSize, stride, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(fd);
    return buffer;
}

void TokenDone(void*, xdg_activation_token_v1* token, const char* value) {
    Log(std::string("token ") + value);
    xdg_activation_token_v1_destroy(token);
}
const xdg_activation_token_v1_listener kTokenListener = {TokenDone};

void AskForToken(Launcher& launcher, std::uint32_t serial) {
    xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(launcher.activation);
    xdg_activation_token_v1_add_listener(token, &kTokenListener, &launcher);
    xdg_activation_token_v1_set_serial(token, serial, launcher.seat);
    xdg_activation_token_v1_set_surface(token, launcher.surface);
    xdg_activation_token_v1_commit(token);
}

void KeyboardKeymap(void*, wl_keyboard*, std::uint32_t, std::int32_t fd, std::uint32_t) {
    close(fd);
}
void KeyboardEnter(void* data, wl_keyboard*, std::uint32_t serial, wl_surface*, wl_array*) {
    Log("keyboard enter");
    AskForToken(*static_cast<Launcher*>(data), serial);
}
void KeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {
    Log("keyboard leave");
}
void KeyboardKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
void KeyboardModifiers(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t,
                       std::uint32_t, std::uint32_t) {}
void KeyboardRepeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
const wl_keyboard_listener kKeyboardListener = {
    KeyboardKeymap, KeyboardEnter, KeyboardLeave, KeyboardKey, KeyboardModifiers, KeyboardRepeat,
};

void SeatCapabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    auto& launcher = *static_cast<Launcher*>(data);
    if ((capabilities & WL_SEAT_CAPABILITY_KEYBOARD) && launcher.keyboard == nullptr) {
        launcher.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(launcher.keyboard, &kKeyboardListener, &launcher);
    }
}
void SeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {SeatCapabilities, SeatName};

void ShellPing(void*, xdg_wm_base* shell, std::uint32_t serial) {
    xdg_wm_base_pong(shell, serial);
}
const xdg_wm_base_listener kShellListener = {ShellPing};

void SurfaceConfigure(void* data, xdg_surface* shellSurface, std::uint32_t serial) {
    auto& launcher = *static_cast<Launcher*>(data);
    xdg_surface_ack_configure(shellSurface, serial);
    if (launcher.buffer == nullptr) {
        launcher.buffer = GreyBuffer(launcher.shm);
        wl_surface_attach(launcher.surface, launcher.buffer, 0, 0);
        wl_surface_damage(launcher.surface, 0, 0, kSize, kSize);
    }
    wl_surface_commit(launcher.surface);
}
const xdg_surface_listener kSurfaceListener = {SurfaceConfigure};

void ToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void ToplevelClose(void*, xdg_toplevel*) {}
void ToplevelBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                 ToplevelCapabilities};

template <typename Proxy>
Proxy* Bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface,
            std::uint32_t version) {
    return static_cast<Proxy*>(wl_registry_bind(registry, name, &interface, version));
}

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t) {
    auto& launcher = *static_cast<Launcher*>(data);
    const std::string which = interface;
    if (which == wl_compositor_interface.name) {
        launcher.compositor = Bind<wl_compositor>(registry, name, wl_compositor_interface, 4);
    } else if (which == wl_shm_interface.name) {
        launcher.shm = Bind<wl_shm>(registry, name, wl_shm_interface, 1);
    } else if (which == wl_seat_interface.name && launcher.seat == nullptr) {
        launcher.seat = Bind<wl_seat>(registry, name, wl_seat_interface, 1);
        wl_seat_add_listener(launcher.seat, &kSeatListener, &launcher);
    } else if (which == xdg_wm_base_interface.name) {
        launcher.shell = Bind<xdg_wm_base>(registry, name, xdg_wm_base_interface, 1);
        xdg_wm_base_add_listener(launcher.shell, &kShellListener, &launcher);
    } else if (which == xdg_activation_v1_interface.name) {
        launcher.activation =
            Bind<xdg_activation_v1>(registry, name, xdg_activation_v1_interface, 1);
    }
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "TokenLauncher: no Wayland display\n");
        return 1;
    }
    Launcher launcher;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &launcher);
    wl_display_roundtrip(display);
    if (launcher.compositor == nullptr || launcher.shm == nullptr || launcher.shell == nullptr ||
        launcher.seat == nullptr || launcher.activation == nullptr) {
        std::fprintf(stderr,
                     "TokenLauncher: the compositor lacks a global it needs "
                     "(wl_compositor, wl_shm, wl_seat, xdg_wm_base, xdg_activation_v1)\n");
        return 1;
    }
    launcher.surface = wl_compositor_create_surface(launcher.compositor);
    xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(launcher.shell, launcher.surface);
    xdg_surface_add_listener(shellSurface, &kSurfaceListener, &launcher);
    xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
    xdg_toplevel_add_listener(toplevel, &kToplevelListener, &launcher);
    xdg_toplevel_set_title(toplevel, "vantrel-launcher");
    xdg_toplevel_set_app_id(toplevel, "vantrel-launcher");
    xdg_toplevel_set_min_size(toplevel, kSize, kSize);
    xdg_toplevel_set_max_size(toplevel, kSize, kSize);
    wl_surface_commit(launcher.surface);
    while (wl_display_dispatch(display) != -1) {
    }
    return 0;
}
