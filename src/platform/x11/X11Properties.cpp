// What windows tell the window manager and other clients: names, types,
// sizes and hints.
#include <cstdlib>
#include <cstring>

#include "platform/x11/X11Platform.h"

namespace vantrel::x11 {
namespace {

constexpr std::uint32_t kHintsInput = 1;        // WM_HINTS: InputHint
constexpr std::uint32_t kSizePosition = 1 | 4;  // WM_NORMAL_HINTS: USPosition, PPosition
constexpr std::uint32_t kSizeMinMax = 16 | 32;  // PMinSize, PMaxSize
// _MOTIF_WM_HINTS holds flags, functions and decorations; flags 1 and 2 say that the next two
// fields are given.
constexpr std::uint32_t kMotifFunctions = 1, kMotifDecorations = 2;
constexpr std::uint32_t kMotifMove = 4, kMotifClose = 32;
constexpr std::uint32_t kMotifBorder = 2, kMotifTitle = 8;

}  // namespace

// A small fixed tool window: a title bar without buttons, no taskbar entry.
void X11Platform::DescribeManagedWindow(const WindowState& state) {
    const xcb_window_t window = state.window;
    SetTitle(window, state.design.Caption);
    // Fixed at the current client size, with no position hint.
    SetFixedSize(window, state.width, state.height, false);
    // Listing WM_DELETE_WINDOW makes the close button send a client message, which
    // DispatchToWindow turns into Unload.
    SetCardinals(window, Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, {Atom("WM_DELETE_WINDOW")});
    // EWMH types are listed in order of preference: a window manager that lacks UTILITY can fall
    // back to DIALOG.
    SetCardinals(window, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                 {Atom("_NET_WM_WINDOW_TYPE_UTILITY"), Atom("_NET_WM_WINDOW_TYPE_DIALOG")});
    std::vector<std::uint32_t> wmState;
    if (!state.design.ShowInTaskbar) {
        wmState = {Atom("_NET_WM_STATE_SKIP_TASKBAR"), Atom("_NET_WM_STATE_SKIP_PAGER")};
    }
    // Written even when empty, so a replace clears any state set earlier.
    SetCardinals(window, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, wmState);
    // The close function is offered only with a control box, and the decorations are just a border
    // and a title.
    const std::uint32_t functions = state.design.ControlBox ? kMotifMove | kMotifClose : kMotifMove;
    SetCardinals(
        window, Atom("_MOTIF_WM_HINTS"), Atom("_MOTIF_WM_HINTS"),
        {kMotifFunctions | kMotifDecorations, functions, kMotifBorder | kMotifTitle, 0, 0});
}

// Names are asked for all at once, the first time any is needed.
xcb_atom_t X11Platform::Atom(const std::string& name) {
    static constexpr const char* kNames[] = {"WM_PROTOCOLS",
                                             "WM_DELETE_WINDOW",
                                             "UTF8_STRING",
                                             "_NET_WM_NAME",
                                             "_NET_WM_WINDOW_TYPE",
                                             "_NET_WM_WINDOW_TYPE_UTILITY",
                                             "_NET_WM_WINDOW_TYPE_DIALOG",
                                             "_NET_WM_STATE",
                                             "_NET_WM_STATE_SKIP_TASKBAR",
                                             "_NET_WM_STATE_SKIP_PAGER",
                                             "_NET_WM_STATE_ABOVE",
                                             "_MOTIF_WM_HINTS",
                                             "_VANTREL_TEXT"};
    // On the first call every name in kNames is requested before any reply is read, so they all
    // share one round trip.
    if (atoms_.empty()) {
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (const char* wanted : kNames) {
            cookies.push_back(xcb_intern_atom(
                connection_, 0, static_cast<std::uint16_t>(std::strlen(wanted)), wanted));
        }
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            xcb_intern_atom_reply_t* reply =
                xcb_intern_atom_reply(connection_, cookies[i], nullptr);
            // A failed request is kept as XCB_ATOM_NONE and is not asked for again.
            atoms_[kNames[i]] = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
            std::free(reply);
        }
    }
    const auto found = atoms_.find(name);
    if (found != atoms_.end()) return found->second;
    // With only_if_exists set to 0 the server creates a name it lacks; names outside kNames cost
    // one round trip each and are then cached.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    atoms_[name] = atom;
    return atom;
}

void X11Platform::SetText(xcb_window_t window, xcb_atom_t property, const std::string& utf8) {
    // At format 8 the length is a count of bytes.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, Atom("UTF8_STRING"),
                        8, static_cast<std::uint32_t>(utf8.size()), utf8.data());
}

// Both names: window managers read the UTF-8 one, older tools the plain one.
void X11Platform::SetTitle(xcb_window_t window, const std::string& utf8) {
    SetText(window, Atom("_NET_WM_NAME"), utf8);
    SetText(window, XCB_ATOM_WM_NAME, utf8);
    // WM_CLASS holds instance and class, each ending in a null; sizeof counts both, 16 bytes.
    const char kClass[] = "vantrel\0Vantrel";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, sizeof(kClass), kClass);
    // The nine 32-bit WM_HINTS fields: the flags set InputHint, the second field set to 1 says the
    // window takes focus, and the rest stay zero.
    const std::uint32_t hints[9] = {kHintsInput, 1};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS,
                        XCB_ATOM_WM_HINTS, 32, 9, hints);
}

void X11Platform::SetCardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                               const std::vector<std::uint32_t>& values) {
    // At format 32 the length counts items, so an empty vector writes a property of length zero.
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, type, 32,
                        static_cast<std::uint32_t>(values.size()), values.data());
}

// The window manager offers no resizing: smallest and largest size agree.
void X11Platform::SetFixedSize(xcb_window_t window, int width, int height, bool placed) {
    // WM_SIZE_HINTS has 18 fields: indices 5 and 6 hold the minimum width and height, 7 and 8 the
    // maximum.
    std::uint32_t hints[18] = {};
    hints[0] = kSizeMinMax | (placed ? kSizePosition : 0);
    // Sizes of zero or less are raised to 1.
    hints[5] = hints[7] = static_cast<std::uint32_t>(std::max(width, 1));
    hints[6] = hints[8] = static_cast<std::uint32_t>(std::max(height, 1));
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}

}  // namespace vantrel::x11
