#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <deque>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace vantrel::wayland {

class Connection;

// Input as the program takes it: where it happened (a surface, in its
// logical coordinates), which button or key, and the modifiers held.
struct InputEvent {
    enum class Kind { Motion, Press, Release, Key };
    Kind kind = Kind::Motion;
    wl_surface* surface = nullptr;
    double x = 0, y = 0;
    std::int16_t button = 0;   // 1 left, 2 right, 4 middle, 8 and 16 the side buttons
    std::int16_t held = 0;     // the buttons down, same codes
    std::uint32_t keysym = 0;  // the key's symbol without modifiers
    std::int16_t shift = 0;    // 1 Shift, 2 Control, 4 Alt
    std::uint32_t serial = 0;  // a press's, for requests that need one (moving a window)
};

// The seat's pointer and keyboard. Their events are queued as they arrive
// and handled after the compositor's batch, so that no handler of the
// program runs inside the protocol library. Keys are read with the
// compositor's own keymap, so a key means what it says on it.
class Input {
  public:
    explicit Input(Connection& connection);
    ~Input();
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    std::deque<InputEvent>& Queue() { return queue_; }
    bool ButtonsHeld() const { return held_ != 0; }
    // A surface about to go: the focus it had is forgotten.
    void Forget(wl_surface* surface);

  private:
    static void Capabilities(void* data, wl_seat* seat, std::uint32_t capabilities);
    static void SeatName(void* data, wl_seat* seat, const char* name);
    static void PointerEnter(void* data, wl_pointer* pointer, std::uint32_t serial,
                             wl_surface* surface, wl_fixed_t x, wl_fixed_t y);
    static void PointerLeave(void* data, wl_pointer* pointer, std::uint32_t serial,
                             wl_surface* surface);
    static void PointerMotion(void* data, wl_pointer* pointer, std::uint32_t time, wl_fixed_t x,
                              wl_fixed_t y);
    static void PointerButton(void* data, wl_pointer* pointer, std::uint32_t serial,
                              std::uint32_t time, std::uint32_t button, std::uint32_t state);
    static void KeyboardKeymap(void* data, wl_keyboard* keyboard, std::uint32_t format, int fd,
                               std::uint32_t size);
    static void KeyboardEnter(void* data, wl_keyboard* keyboard, std::uint32_t serial,
                              wl_surface* surface, wl_array* keys);
    static void KeyboardLeave(void* data, wl_keyboard* keyboard, std::uint32_t serial,
                              wl_surface* surface);
    static void KeyboardKey(void* data, wl_keyboard* keyboard, std::uint32_t serial,
                            std::uint32_t time, std::uint32_t key, std::uint32_t state);
    static void KeyboardModifiers(void* data, wl_keyboard* keyboard, std::uint32_t serial,
                                  std::uint32_t depressed, std::uint32_t latched,
                                  std::uint32_t locked, std::uint32_t group);
    static void KeyboardRepeat(void* data, wl_keyboard* keyboard, std::int32_t rate,
                               std::int32_t delay);
    std::int16_t Modifiers() const;
    void PushPointer(InputEvent::Kind kind, std::int16_t button, std::uint32_t serial = 0);

    wl_seat* seat_;
    wl_pointer* pointer_ = nullptr;
    wl_keyboard* keyboard_ = nullptr;
    xkb_context* context_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
    wl_surface* pointerFocus_ = nullptr;
    wl_surface* keyboardFocus_ = nullptr;
    double x_ = 0, y_ = 0;
    std::int16_t held_ = 0;
    std::deque<InputEvent> queue_;
};

}  // namespace vantrel::wayland
