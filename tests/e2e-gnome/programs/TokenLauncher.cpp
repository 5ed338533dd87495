// A launcher, for the GNOME end-to-end tests: a small window that, each time
// it gets the keyboard, asks the compositor for an activation token tied to
// that arrival (its surface, the seat and the enter event's serial), the
// token a launcher hands the program it starts in XDG_ACTIVATION_TOKEN.
// Mutter honours such a token only while the window still has the keyboard
// it had when the token was made.
//
// Lines on standard output: "keyboard enter", "keyboard leave",
// "token TOKEN". Ends when the compositor goes away.
#include <cstdint>
#include <cstdio>
#include <string>

#include "TestClient.h"
#include "xdg-activation-v1-client-protocol.h"

namespace {

using namespace vantrel::e2e;

constexpr int kSize = 64;
constexpr std::uint32_t kGrey = 0x808080;

struct Launcher {
    Client client;
    Window window;
    xdg_activation_v1* activation = nullptr;
    wl_buffer* buffer = nullptr;
};

void TokenDone(void*, xdg_activation_token_v1* token, const char* value) {
    Log(std::string("token ") + value);
    xdg_activation_token_v1_destroy(token);
}
const xdg_activation_token_v1_listener kTokenListener = {TokenDone};

void AskForToken(Launcher& launcher, std::uint32_t serial) {
    xdg_activation_token_v1* token = xdg_activation_v1_get_activation_token(launcher.activation);
    xdg_activation_token_v1_add_listener(token, &kTokenListener, &launcher);
    xdg_activation_token_v1_set_serial(token, serial, launcher.client.seat);
    xdg_activation_token_v1_set_surface(token, launcher.window.surface);
    xdg_activation_token_v1_commit(token);
}

void KeyboardEnter(void* data, wl_keyboard*, std::uint32_t serial, wl_surface*, wl_array*) {
    Log("keyboard enter");
    AskForToken(*static_cast<Launcher*>(data), serial);
}
void KeyboardKey(void*, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
const wl_keyboard_listener kKeyboardListener = {
    KeyboardKeymap, KeyboardEnter, KeyboardLeave, KeyboardKey, KeyboardModifiers, KeyboardRepeat,
};

void SurfaceConfigure(void* data, xdg_surface* shellSurface, std::uint32_t serial) {
    auto& launcher = *static_cast<Launcher*>(data);
    wl_surface* surface = launcher.window.surface;
    xdg_surface_ack_configure(shellSurface, serial);
    if (launcher.buffer == nullptr) {
        launcher.buffer = FilledBuffer(launcher.client.shm, kSize, kSize,
                                       [](std::uint32_t, std::uint32_t) { return kGrey; });
        wl_surface_attach(surface, launcher.buffer, 0, 0);
        wl_surface_damage(surface, 0, 0, kSize, kSize);
    }
    wl_surface_commit(surface);
}
const xdg_surface_listener kSurfaceListener = {SurfaceConfigure};

void ToplevelConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose, ToplevelBounds,
                                                 ToplevelCapabilities};

void OtherGlobal(void* data, wl_registry* registry, std::uint32_t name,
                 const std::string& interface) {
    if (interface == xdg_activation_v1_interface.name) {
        static_cast<Launcher*>(data)->activation =
            Bind<xdg_activation_v1>(registry, name, xdg_activation_v1_interface, 1);
    }
}

}  // namespace

int main() {
    Launcher launcher;
    launcher.client.keyboardListener = &kKeyboardListener;
    launcher.client.otherGlobal = OtherGlobal;
    launcher.client.owner = &launcher;
    if (!Connect(launcher.client, "TokenLauncher")) return 1;
    if (launcher.client.seat == nullptr || launcher.activation == nullptr) {
        std::fprintf(stderr, "TokenLauncher: the compositor lacks wl_seat or xdg_activation_v1\n");
        return 1;
    }
    launcher.window = CreateToplevel(launcher.client, "vantrel-launcher", kSurfaceListener,
                                     kToplevelListener, &launcher);
    xdg_toplevel_set_min_size(launcher.window.toplevel, kSize, kSize);
    xdg_toplevel_set_max_size(launcher.window.toplevel, kSize, kSize);
    wl_surface_commit(launcher.window.surface);
    return RunUntilDisconnected(launcher.client);
}
