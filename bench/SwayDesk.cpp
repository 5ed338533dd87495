// The sway side of the benchmark driver: a window of another program that
// says when it loses the keyboard, and a pointer and a keyboard of the
// driver's own: no VNC server, which would copy the screen at every change.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Desk.h"
#include "TestClient.h"

namespace bench {
namespace {

constexpr Nanoseconds kPeerPatience = 20'000'000'000;

// The window of another program, started fullscreen; what it logs comes
// through a pipe, a line per event.
class Peer {
  public:
    explicit Peer(const std::string& program) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) Fail("pipe failed");
        pid_ = fork();
        if (pid_ < 0) Fail("fork failed");
        if (pid_ == 0) {
            dup2(ends[1], STDOUT_FILENO);
            execl(program.c_str(), program.c_str(), "fullscreen", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ends[1]);
        fd_ = ends[0];
        fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~Peer() {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        close(fd_);
    }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    int Fd() const { return fd_; }

    // The whole lines that have come, without waiting.
    std::vector<std::string> Lines() {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(fd_, buffer, sizeof buffer)) > 0) {
            pending_.append(buffer, static_cast<std::size_t>(got));
        }
        std::vector<std::string> lines;
        for (std::size_t end = pending_.find('\n'); end != std::string::npos;
             end = pending_.find('\n')) {
            lines.push_back(pending_.substr(0, end));
            pending_.erase(0, end + 1);
        }
        return lines;
    }

    // Waits until it logs `line`.
    void WaitFor(const std::string& line) {
        const Nanoseconds deadline = Now() + kPeerPatience;
        while (Now() < deadline) {
            for (const std::string& got : Lines()) {
                if (got == line) return;
            }
            pollfd in{fd_, POLLIN, 0};
            poll(&in, 1, 100);
        }
        Fail("the peer window did not log \"" + line + "\"");
    }

  private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string pending_;
};

// A pointer device of the program's own on sway's seat (wlr's virtual
// pointer, which sway offers): its events take the way a mouse's do, button
// held or not. The protocol's two interfaces are spelled out here, as its
// documentation gives them.
// libwayland takes the tables through pointers to non-const.
const wl_interface* kNoTypes[] = {nullptr, nullptr, nullptr, nullptr, nullptr};
const wl_message kPointerRequests[] = {
    {"motion", "uff", kNoTypes},   {"motion_absolute", "uuuuu", kNoTypes},
    {"button", "uuu", kNoTypes},   {"axis", "uuf", kNoTypes},
    {"frame", "", kNoTypes},       {"axis_source", "u", kNoTypes},
    {"axis_stop", "uu", kNoTypes}, {"axis_discrete", "uufi", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_interface kVirtualPointer = {"zwlr_virtual_pointer_v1", 1, 9,
                                      kPointerRequests,          0, nullptr};
const wl_interface* kCreateTypes[] = {&wl_seat_interface, &kVirtualPointer};
const wl_message kManagerRequests[] = {
    {"create_virtual_pointer", "?on", kCreateTypes},
    {"destroy", "", kNoTypes},
};
const wl_interface kVirtualPointerManager = {
    "zwlr_virtual_pointer_manager_v1", 1, 2, kManagerRequests, 0, nullptr};
enum : std::uint32_t { kMotionAbsolute = 1, kButton = 2, kFrame = 4, kDestroy = 8 };
constexpr std::uint32_t kLeftButton = 0x110;  // BTN_LEFT

// A keyboard of the program's own on the seat (the virtual keyboard
// protocol, spelled out the same way): it only has to be there, so that
// windows get the keyboard's focus, and so that the peer can tell when the
// tool takes it. It needs a keymap, which xkbcommon writes.
const wl_message kKeyboardRequests[] = {
    {"keymap", "uhu", kNoTypes},
    {"key", "uuu", kNoTypes},
    {"modifiers", "uuuu", kNoTypes},
    {"destroy", "", kNoTypes},
};
const wl_interface kVirtualKeyboard = {"zwp_virtual_keyboard_v1", 1, 4,
                                       kKeyboardRequests,         0, nullptr};
const wl_interface* kCreateKeyboardTypes[] = {&wl_seat_interface, &kVirtualKeyboard};
const wl_message kKeyboardManagerRequests[] = {
    {"create_virtual_keyboard", "on", kCreateKeyboardTypes},
};
const wl_interface kVirtualKeyboardManager = {"zwp_virtual_keyboard_manager_v1", 1, 1,
                                              kKeyboardManagerRequests,          0, nullptr};
enum : std::uint32_t { kKeymap = 0, kKeyboardDestroy = 3 };

// The default keymap of xkbcommon, as text in a memory file.
int KeymapFile(std::uint32_t& size) {
    xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    xkb_keymap* keymap = context != nullptr ? xkb_keymap_new_from_names(context, nullptr,
                                                                        XKB_KEYMAP_COMPILE_NO_FLAGS)
                                            : nullptr;
    char* text =
        keymap != nullptr ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    if (text == nullptr) Fail("xkbcommon made no keymap");
    size = static_cast<std::uint32_t>(std::strlen(text) + 1);
    const int fd = memfd_create("bench-keymap", MFD_CLOEXEC);
    const bool written = fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size);
    std::free(text);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    if (!written) Fail("cannot write the keymap");
    return fd;
}

// The pointer and the keyboard on one connection of their own.
class VirtualDevices {
  public:
    // On a layout of width × height logical pixels.
    VirtualDevices(int width, int height) : width_(width), height_(height) {
        client_.owner = this;
        client_.otherGlobal = BindManager;
        if (!vantrel::e2e::Connect(client_, "vantrel-bench-driver")) {
            Fail("cannot reach the Wayland compositor");
        }
        if (pointers_ == nullptr || keyboards_ == nullptr || client_.seat == nullptr) {
            Fail("the compositor offers no virtual pointer or keyboard");
        }
        pointer_ = wl_proxy_marshal_flags(pointers_, 0, &kVirtualPointer, 1, 0, nullptr, nullptr);
        keyboard_ =
            wl_proxy_marshal_flags(keyboards_, 0, &kVirtualKeyboard, 1, 0, client_.seat, nullptr);
        std::uint32_t size = 0;
        const int keymap = KeymapFile(size);
        wl_proxy_marshal_flags(keyboard_, kKeymap, nullptr, 1, 0, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1,
                               keymap, size);
        wl_display_roundtrip(client_.display);
        close(keymap);
    }
    ~VirtualDevices() {
        wl_proxy_marshal_flags(pointer_, kDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
        wl_proxy_marshal_flags(keyboard_, kKeyboardDestroy, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
        wl_proxy_destroy(pointers_);
        wl_proxy_destroy(keyboards_);
        wl_display_roundtrip(client_.display);
        wl_display_disconnect(client_.display);
    }
    VirtualDevices(const VirtualDevices&) = delete;
    VirtualDevices& operator=(const VirtualDevices&) = delete;

    // `at` in the layout's logical pixels.
    void Move(Point at) {
        wl_proxy_marshal_flags(pointer_, kMotionAbsolute, nullptr, 1, 0, Time(),
                               static_cast<std::uint32_t>(at.x), static_cast<std::uint32_t>(at.y),
                               static_cast<std::uint32_t>(width_),
                               static_cast<std::uint32_t>(height_));
        EndFrame();
    }
    void Button(bool pressed) {
        wl_proxy_marshal_flags(
            pointer_, kButton, nullptr, 1, 0, Time(), kLeftButton,
            pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
        EndFrame();
    }

  private:
    static void BindManager(void* owner, wl_registry* registry, std::uint32_t name,
                            const std::string& interface) {
        auto& self = *static_cast<VirtualDevices*>(owner);
        if (interface == kVirtualPointerManager.name) {
            self.pointers_ = static_cast<wl_proxy*>(
                wl_registry_bind(registry, name, &kVirtualPointerManager, 1));
        } else if (interface == kVirtualKeyboardManager.name) {
            self.keyboards_ = static_cast<wl_proxy*>(
                wl_registry_bind(registry, name, &kVirtualKeyboardManager, 1));
        }
    }
    static std::uint32_t Time() { return static_cast<std::uint32_t>(Now() / 1'000'000); }
    void EndFrame() {
        wl_proxy_marshal_flags(pointer_, kFrame, nullptr, 1, 0);
        if (wl_display_flush(client_.display) < 0) Fail("the compositor went away");
    }

    int width_, height_;
    vantrel::e2e::Client client_;  // listens to none of the seat's devices: it only sends input
    wl_proxy* pointers_ = nullptr;
    wl_proxy* keyboards_ = nullptr;
    wl_proxy* pointer_ = nullptr;
    wl_proxy* keyboard_ = nullptr;
};

class SwayDesk final : public Desk {
  public:
    SwayDesk(const std::string& peer, Point layout) : devices_(layout.x, layout.y), peer_(peer) {
        peer_.WaitFor("keyboard enter");
    }

    int Fd() const override { return peer_.Fd(); }
    bool Ready(pid_t /*tool*/) override {
        for (const std::string& line : peer_.Lines()) {
            if (line == "keyboard leave") ready_ = true;
        }
        return ready_;
    }
    void Move(Point point) override { devices_.Move(point); }
    void Button(bool press) override { devices_.Button(press); }
    void Flush() override {}

  private:
    VirtualDevices devices_;  // first: the peer takes the keyboard's focus
    Peer peer_;
    bool ready_ = false;
};

}  // namespace

std::unique_ptr<Desk> MakeSwayDesk(const std::string& peer, Point layout) {
    return std::make_unique<SwayDesk>(peer, layout);
}

}  // namespace bench
