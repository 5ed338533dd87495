// Drives KWin's pointer and keyboard through its fake input protocol
// (org_kde_kwin_fake_input), as a remote control or a test tool would. KWin
// offers the protocol only to programs whose desktop entry asks for it
// (X-KDE-Wayland-Interfaces), so the test writes one naming this program.
//
// Reads one command per line from standard input and answers each with "ok"
// (or "error: ...") once KWin has taken it:
//   goto X Y                          absolute position in logical pixels
//   press B / release B / click B     B: left, right
//   key K                             press and release; K: escape, return
// Prints "ready" once KWin has offered the protocol and heard who we are.
#include <wayland-client.h>

#include <cstdint>
#include <cstring>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "fake-input-client.h"

namespace {

// Linux input event codes, as the protocol takes them.
const std::map<std::string, std::uint32_t> kButtons{{"left", 0x110}, {"right", 0x111}};
const std::map<std::string, std::uint32_t> kKeys{{"escape", 1}, {"return", 28}};
constexpr std::uint32_t kReleased = 0;
constexpr std::uint32_t kPressed = 1;
// pointer_motion_absolute came with version 3, keyboard_key with 4.
constexpr std::uint32_t kNeededVersion = 4;

struct Input {
    org_kde_kwin_fake_input* fake = nullptr;
};

void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
            std::uint32_t version) {
    auto& input = *static_cast<Input*>(data);
    if (std::strcmp(interface, org_kde_kwin_fake_input_interface.name) != 0) return;
    if (version < kNeededVersion || input.fake != nullptr) return;
    input.fake = static_cast<org_kde_kwin_fake_input*>(
        wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, kNeededVersion));
}
void GlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

bool Button(org_kde_kwin_fake_input* fake, const std::string& verb, const std::string& which,
            std::string& why) {
    const auto button = kButtons.find(which);
    if (button == kButtons.end()) {
        why = "no button " + which;
        return false;
    }
    if (verb != "release") org_kde_kwin_fake_input_button(fake, button->second, kPressed);
    if (verb != "press") org_kde_kwin_fake_input_button(fake, button->second, kReleased);
    return true;
}

bool Run(wl_display* display, org_kde_kwin_fake_input* fake, const std::string& line,
         std::string& why) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    if (verb == "goto") {
        double x = 0;
        double y = 0;
        if (!(words >> x >> y)) {
            why = "goto needs X and Y";
            return false;
        }
        org_kde_kwin_fake_input_pointer_motion_absolute(fake, wl_fixed_from_double(x),
                                                        wl_fixed_from_double(y));
    } else if (verb == "press" || verb == "release" || verb == "click") {
        std::string which;
        words >> which;
        if (!Button(fake, verb, which, why)) return false;
    } else if (verb == "key") {
        std::string name;
        words >> name;
        const auto key = kKeys.find(name);
        if (key == kKeys.end()) {
            why = "no key " + name;
            return false;
        }
        org_kde_kwin_fake_input_keyboard_key(fake, key->second, kPressed);
        org_kde_kwin_fake_input_keyboard_key(fake, key->second, kReleased);
    } else {
        why = "unknown command: " + line;
        return false;
    }
    // Once KWin has answered the round trip it has handled the requests before it.
    if (wl_display_roundtrip(display) < 0) {
        why = "KWin went away";
        return false;
    }
    return true;
}

}  // namespace

int main() {
    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::cerr << "KwinInput: no Wayland display\n";
        return 1;
    }
    Input input;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistryListener, &input);
    wl_display_roundtrip(display);
    if (input.fake == nullptr) {
        std::cerr << "KwinInput: KWin offers no org_kde_kwin_fake_input of version "
                  << kNeededVersion
                  << " to this program (is its desktop entry on XDG_DATA_DIRS?)\n";
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(input.fake, "Vantrel tests",
                                         "end-to-end tests drive the pointer and keyboard");
    if (wl_display_roundtrip(display) < 0) return 1;
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        if (line.empty()) continue;
        std::string why;
        if (Run(display, input.fake, line, why)) {
            std::cout << "ok" << std::endl;
        } else {
            std::cout << "error: " << why << std::endl;
        }
    }
    org_kde_kwin_fake_input_destroy(input.fake);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
