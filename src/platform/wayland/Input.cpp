/*
 * Turns a seat's pointer and keyboard events into a queue of InputEvent records for the program to
 * drain. The seat handler creates or drops the pointer and keyboard as capabilities change.
 * Pointer handlers track focus, position and a mask of held buttons. Keyboard handlers keep an xkb
 * keymap and state, from which key symbols and the shift, control and alt mask are read. Each
 * queued event carries the surface that had focus at the time, and Forget clears it when that
 * surface goes away.
 */
#include "platform/wayland/Input.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include "platform/wayland/Connection.h"

namespace vantrel::wayland {
namespace {

// The program's button codes for the kernel's.
std::int16_t ButtonCode(std::uint32_t button) {
    // Each button gets its own bit, so the same value serves as the event's button and as a bit in
    // the held mask; any other button gives 0 and adds no event.
    switch (button) {
        case BTN_LEFT:
            return 1;
        case BTN_RIGHT:
            return 2;
        case BTN_MIDDLE:
            return 4;
        case BTN_SIDE:
            return 8;
        case BTN_EXTRA:
            return 16;
        default:
            return 0;
    }
}

// A listener table needs a handler for each event; scrolling and frame grouping are ignored, so
// these do nothing.
void PointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
void PointerAxisValue120(void*, wl_pointer*, std::uint32_t, std::int32_t) {}

}  // namespace

Input::Input(Connection& connection) {
    // xkb_context_new can return null; the keymap handler then refuses every keymap, and with no
    // state keys queue nothing.
    context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    static const wl_seat_listener listener = {Capabilities, SeatName};
    // Without a seat no input comes, and only the end of the session ends the tool.
    seat_ = connection.BindSeat(&listener, this);
}

Input::~Input() {
    if (pointer_ != nullptr) wl_pointer_destroy(pointer_);
    if (keyboard_ != nullptr) wl_keyboard_destroy(keyboard_);
    // The state is released before its keymap and the keymap before its context, the reverse of
    // how each was made from the other.
    if (state_ != nullptr) xkb_state_unref(state_);
    if (keymap_ != nullptr) xkb_keymap_unref(keymap_);
    if (context_ != nullptr) xkb_context_unref(context_);
}

// Queued events keep raw surface pointers; nulling them here keeps a surface that is going away
// from being handed on later, and keeps focus from pointing at it.
void Input::Forget(wl_surface* surface) {
    if (pointerFocus_ == surface) pointerFocus_ = nullptr;
    if (keyboardFocus_ == surface) keyboardFocus_ = nullptr;
    for (InputEvent& event : queue_) {
        if (event.surface == surface) event.surface = nullptr;
    }
}

// -- Seat -------------------------------------------------------------------------------------

void Input::Capabilities(void* data, wl_seat* seat, std::uint32_t capabilities) {
    auto& self = *static_cast<Input*>(data);
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    // A device is created only when none exists, so a repeated capabilities event with the same
    // bits changes nothing.
    if (pointer && self.pointer_ == nullptr) {
        self.pointer_ = wl_seat_get_pointer(seat);
        static const wl_pointer_listener listener = {
            PointerEnter,        PointerLeave,       PointerMotion,     PointerButton,
            PointerAxis,         PointerFrame,       PointerAxisSource, PointerAxisStop,
            PointerAxisDiscrete, PointerAxisValue120};
        wl_pointer_add_listener(self.pointer_, &listener, &self);
    } else if (!pointer && self.pointer_ != nullptr) {
        wl_pointer_destroy(self.pointer_);
        self.pointer_ = nullptr;
        self.pointerFocus_ = nullptr;
        self.held_ = 0;
    }
    if (keyboard && self.keyboard_ == nullptr) {
        self.keyboard_ = wl_seat_get_keyboard(seat);
        static const wl_keyboard_listener listener = {KeyboardKeymap,    KeyboardEnter,
                                                      KeyboardLeave,     KeyboardKey,
                                                      KeyboardModifiers, KeyboardRepeat};
        wl_keyboard_add_listener(self.keyboard_, &listener, &self);
    } else if (!keyboard && self.keyboard_ != nullptr) {
        wl_keyboard_destroy(self.keyboard_);
        self.keyboard_ = nullptr;
        self.keyboardFocus_ = nullptr;
    }
}

void Input::SeatName(void*, wl_seat*, const char*) {}

// -- Pointer ----------------------------------------------------------------------------------

void Input::PushPointer(InputEvent::Kind kind, std::int16_t button, std::uint32_t serial) {
    // Copies the current focus, position, held mask and modifiers into the event, so each queued
    // event stands on its own.
    InputEvent event;
    event.kind = kind;
    event.surface = pointerFocus_;
    event.x = x_;
    event.y = y_;
    event.button = button;
    event.held = held_;
    event.shift = Modifiers();
    event.serial = serial;
    queue_.push_back(event);
}

void Input::PointerEnter(void* data, wl_pointer*, std::uint32_t, wl_surface* surface, wl_fixed_t x,
                         wl_fixed_t y) {
    auto& self = *static_cast<Input*>(data);
    self.pointerFocus_ = surface;
    self.x_ = wl_fixed_to_double(x);
    self.y_ = wl_fixed_to_double(y);
    // Entering queues a motion at the entry point, so the program knows where the pointer is
    // before it first moves.
    self.PushPointer(InputEvent::Kind::Motion, 0);
}

void Input::PointerLeave(void* data, wl_pointer*, std::uint32_t, wl_surface* surface) {
    auto& self = *static_cast<Input*>(data);
    // A leave for a surface that is no longer the focus leaves the focus as it is.
    if (self.pointerFocus_ == surface) self.pointerFocus_ = nullptr;
}

void Input::PointerMotion(void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
    auto& self = *static_cast<Input*>(data);
    self.x_ = wl_fixed_to_double(x);
    self.y_ = wl_fixed_to_double(y);
    self.PushPointer(InputEvent::Kind::Motion, 0);
}

void Input::PointerButton(void* data, wl_pointer*, std::uint32_t serial, std::uint32_t,
                          std::uint32_t button, std::uint32_t state) {
    auto& self = *static_cast<Input*>(data);
    const std::int16_t code = ButtonCode(button);
    const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
    // Held buttons are counted here, as they come: a release must be seen
    // even when the surface it belongs to is going away.
    if (pressed) {
        // A press event already carries its own button in the held mask and a release no longer
        // does: pressing left then right gives held 3, and releasing left then gives held 2. An
        // unmapped button has code 0, which neither sets nor clears a bit.
        self.held_ = static_cast<std::int16_t>(self.held_ | code);
    } else {
        self.held_ = static_cast<std::int16_t>(self.held_ & ~code);
    }
    if (code == 0) return;
    self.PushPointer(pressed ? InputEvent::Kind::Press : InputEvent::Kind::Release, code, serial);
}

// -- Keyboard --------------------------------------------------------------------------------

void Input::KeyboardKeymap(void* data, wl_keyboard*, std::uint32_t format, int fd,
                           std::uint32_t size) {
    auto& self = *static_cast<Input*>(data);
    // This handler owns the descriptor and closes it on every path, including an unsupported
    // format.
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 || self.context_ == nullptr) {
        close(fd);
        return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    // The mapping stays valid after the descriptor is closed, so it is closed right away.
    close(fd);
    if (text == MAP_FAILED) return;
    xkb_keymap* keymap =
        xkb_keymap_new_from_string(self.context_, static_cast<const char*>(text),
                                   XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (keymap == nullptr) return;
    // A new keymap replaces the old one and its state; the fresh state has no modifiers until the
    // next modifiers event.
    if (self.state_ != nullptr) xkb_state_unref(self.state_);
    if (self.keymap_ != nullptr) xkb_keymap_unref(self.keymap_);
    self.keymap_ = keymap;
    self.state_ = xkb_state_new(keymap);
}

void Input::KeyboardEnter(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface, wl_array*) {
    static_cast<Input*>(data)->keyboardFocus_ = surface;
}

void Input::KeyboardLeave(void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) {
    auto& self = *static_cast<Input*>(data);
    if (self.keyboardFocus_ == surface) self.keyboardFocus_ = nullptr;
}

void Input::KeyboardKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key,
                        std::uint32_t state) {
    auto& self = *static_cast<Input*>(data);
    // Releases, and any key before a keymap has arrived, queue nothing.
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED || self.state_ == nullptr) return;
    InputEvent event;
    event.kind = InputEvent::Kind::Key;
    event.surface = self.keyboardFocus_;
    // Wayland numbers keys as the kernel does; xkb's codes are 8 higher.
    // The key's symbol without modifiers, as virtual-key codes name keys.
    const xkb_keycode_t code = key + 8;
    const xkb_keysym_t* symbols = nullptr;
    const int count = xkb_keymap_key_get_syms_by_level(
        self.keymap_, code, xkb_state_key_get_layout(self.state_, code), 0, &symbols);
    // Level 0 ignores modifiers: with shift held, KEY_A (30) becomes xkb code 38 and yields that
    // key's unshifted symbol, while bit 1 is set in shift.
    event.keysym = count > 0 ? symbols[0] : XKB_KEY_NoSymbol;
    event.shift = self.Modifiers();
    self.queue_.push_back(event);
}

void Input::KeyboardModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed,
                              std::uint32_t latched, std::uint32_t locked, std::uint32_t group) {
    auto& self = *static_cast<Input*>(data);
    if (self.state_ != nullptr) {
        // Modifier updates before the first keymap are dropped; the group goes in as the locked
        // layout, and the depressed and latched layouts as 0.
        xkb_state_update_mask(self.state_, depressed, latched, locked, 0, 0, group);
    }
}

// Repeat settings are ignored; only presses as they arrive queue key events.
void Input::KeyboardRepeat(void*, wl_keyboard*, std::int32_t, std::int32_t) {}

std::int16_t Input::Modifiers() const {
    // Before any keymap, no modifier counts.
    if (state_ == nullptr) return 0;
    std::int16_t mask = 0;
    // Bits are 1 for shift, 2 for control and 4 for alt; the test is > 0 because the query returns
    // -1 for a name the keymap does not know.
    if (xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_SHIFT, XKB_STATE_MODS_EFFECTIVE) > 0) {
        mask |= 1;
    }
    if (xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_CTRL, XKB_STATE_MODS_EFFECTIVE) > 0) {
        mask |= 2;
    }
    if (xkb_state_mod_name_is_active(state_, XKB_MOD_NAME_ALT, XKB_STATE_MODS_EFFECTIVE) > 0) {
        mask |= 4;
    }
    return mask;
}

}  // namespace vantrel::wayland
