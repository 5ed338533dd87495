// Window bookkeeping, geometry and the state of controls.
#include "platform/win32/Gdi.h"
#include "platform/win32/Win32Platform.h"

namespace vantrel::win32 {
namespace {

// Every lookup here fails the same way, whether the window is unknown or unloaded, the slot is out
// of range, or the control is of the wrong kind.
[[noreturn]] void ThrowInvalid() {
    throw Failure(FailureNumber::InvalidProcedureCall, "Invalid procedure call or argument");
}

// Escape is registered under this one id for every window; each registration is tied to its own
// window handle, so the same id can be released per window.
constexpr int kEscapeHotKey = 1;

// The result of GetWindowRect is not checked, so a failed call yields an all-zero rectangle.
RECT OuterRect(HWND hwnd) {
    RECT rect{};
    ::GetWindowRect(hwnd, &rect);
    return rect;
}

}  // namespace

// Unloaded windows stay in the map with a null handle, so they are rejected here just like ids
// that were never issued.
WindowState& Win32Platform::Loaded(WindowId window) const {
    const auto found = windows_.find(window);
    if (found == windows_.end() || found->second->hwnd == nullptr) ThrowInvalid();
    return *found->second;
}

// Slots index controls in design order, as CreateControls appends them; with three controls, slot
// 3 or -1 throws.
ControlState& Win32Platform::Control(ControlId control) const {
    WindowState& state = Loaded(control.Window);
    if (control.Slot < 0 || static_cast<std::size_t>(control.Slot) >= state.controls.size()) {
        ThrowInvalid();
    }
    return *state.controls[static_cast<std::size_t>(control.Slot)];
}

ControlState& Win32Platform::ControlOfKind(ControlId control, ControlKind kind) const {
    ControlState& found = Control(control);
    if (found.design.Kind != kind) ThrowInvalid();
    return found;
}

// Searches the images of every loaded window and its controls. Images of unloaded windows are
// skipped, so their handles are never treated as ours.
Surface* Win32Platform::SurfaceOf(HDC dc) const {
    if (dc == nullptr) return nullptr;
    for (const auto& entry : windows_) {
        WindowState& state = *entry.second;
        if (state.hwnd == nullptr) continue;
        if (state.image.Dc() == dc) return &state.image;
        for (const auto& control : state.controls) {
            if (control->image.Dc() == dc) return &control->image;
        }
    }
    return nullptr;
}

// The map alone says nothing, because unloaded windows stay in it.
bool Win32Platform::AnyWindowLoaded() const {
    for (const auto& entry : windows_) {
        if (entry.second->hwnd != nullptr) return true;
    }
    return false;
}

// Design positions and sizes are pixels at 96 dots per inch and follow the
// display's density, like the window's client size and the fonts' points.
// Whatever the program sets later is plain pixels.
void Win32Platform::CreateControls(WindowState& state) {
    // At 144 dots per inch the scale is 1.5, so a design Left of 100 becomes 150 pixels.
    const float scaleX = static_cast<float>(dpiX_) / 96.0f;
    const float scaleY = static_cast<float>(dpiY_) / 96.0f;
    for (const ControlDesign& design : state.design.Controls) {
        auto control = std::make_unique<ControlState>();
        control->design = design;
        control->left = design.Left * scaleX;
        control->top = design.Top * scaleY;
        control->width = design.Width * scaleX;
        control->height = design.Height * scaleY;
        control->visible = design.Visible;
        control->caption = design.Caption;
        state.controls.push_back(std::move(control));
        // The control must be in the vector before this call, which finds it by slot. A timer
        // designed as enabled goes through SetTimerEnabled, which looks the window up through
        // Loaded, so the window must already be registered with its handle.
        ApplyControlDesign(state, static_cast<int>(state.controls.size()) - 1);
    }
}

void Win32Platform::ApplyControlDesign(WindowState& state, int slot) {
    ControlState& control = *state.controls[static_cast<std::size_t>(slot)];
    const ControlDesign& design = control.design;
    switch (design.Kind) {
        case ControlKind::Label:
            // A label whose design names no font falls back to the message font.
            control.font = design.TextFont.Name.empty() ? CreateMessageFont()
                                                        : CreateLabelFont(design.TextFont);
            if (design.AutoSize) AutoSizeLabel(state, control);
            break;
        case ControlKind::PictureBox:
            // The picture box's image takes the rounded pixel size and the design's back color.
            control.image.Resize(Pixels(control.width), Pixels(control.height),
                                 ToColorRef(design.BackColor));
            break;
        case ControlKind::Timer:
            if (design.Enabled) SetTimerEnabled({state.id, slot}, true);
            break;
        // Shapes keep no resources; painting draws them from their state alone.
        case ControlKind::Shape:
            break;
    }
}

// Follows the current client size, so a window resized since the last call gets a matching image.
void Win32Platform::EnsureImageSize(WindowState& state) {
    RECT client{};
    GetClientRect(state.hwnd, &client);
    state.image.Resize(client.right, client.bottom, ToColorRef(state.design.BackColor));
}

// Showing a window activates it only among this program's own windows: when
// the user went to another program meanwhile (a click during the countdown),
// that program would keep the keyboard. So the shown window asks to be the
// foreground window. The system may refuse, since it lets a program take the
// foreground only in certain cases, such as when the user's last input went
// to it. Then Escape, the key that leaves the tool, is taken as a hot key
// until the window is activated (a click on it does that) or goes away.
void Win32Platform::BringToForeground(HWND hwnd) {
    // Only windows of ours are handled; a handle that arrives through SetWindowPos and is not one
    // of them is left alone.
    WindowState* shown = nullptr;
    for (auto& entry : windows_) {
        if (entry.second->hwnd == hwnd) shown = entry.second.get();
    }
    if (shown == nullptr) return;
    SetForegroundWindow(hwnd);
    // Success is judged by the actual foreground window, not by the call's result.
    if (GetForegroundWindow() == hwnd) {
        SetFocus(hwnd);
        return;
    }
    // The hot key is registered at most once per window, and the flag records success so that
    // ReleaseEscapeHotKey only unregisters what exists. MOD_NOREPEAT keeps a held Escape from
    // repeating.
    if (!shown->escapeHotKey) {
        shown->escapeHotKey = RegisterHotKey(hwnd, kEscapeHotKey, MOD_NOREPEAT, VK_ESCAPE) != FALSE;
    }
}

void Win32Platform::ReleaseEscapeHotKey(WindowState& state) noexcept {
    if (!state.escapeHotKey) return;
    UnregisterHotKey(state.hwnd, kEscapeHotKey);
    state.escapeHotKey = false;
}

// A second call does nothing, because the handle is already null. The hot key is released while
// state.hwnd still names the window, since ReleaseEscapeHotKey unregisters through it.
void Win32Platform::ReleaseWindow(WindowState& state) noexcept {
    const HWND hwnd = state.hwnd;
    if (hwnd == nullptr) return;
    ReleaseEscapeHotKey(state);
    state.hwnd = nullptr;  // from here on the window counts as unloaded
    for (std::size_t slot = 0; slot < state.controls.size(); ++slot) {
        ControlState& control = *state.controls[slot];
        // Timer ids are slot + 1, as in SetTimerEnabled; they are killed while the window handle
        // is still valid.
        if (control.timerEnabled) KillTimer(hwnd, slot + 1);
        control.timerEnabled = false;
        if (control.font != nullptr) DeleteObject(control.font);
        control.font = nullptr;
        control.image.Release();
    }
    // The window's own image is released only after its controls' fonts, timers and images are
    // gone and the window is destroyed.
    DestroyWindow(hwnd);
    state.image.Release();
}

// -- Window geometry --------------------------------------------------------

void Win32Platform::MoveWindowPixels(WindowState& state, int x, int y, int width, int height,
                                     UINT flags) {
    ::SetWindowPos(state.hwnd, nullptr, x, y, width, height,
                   flags | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

// Units are twips and set the outer width. At 96 dpi a pixel is 15 twips, so 4800 becomes 320
// pixels. The current outer height is kept, and SWP_NOMOVE makes the zero position ignored.
void Win32Platform::SetWindowWidth(WindowId window, float units) {
    WindowState& state = Loaded(window);
    const RECT outer = OuterRect(state.hwnd);
    MoveWindowPixels(state, 0, 0, Pixels(units / TwipsPerPixelX()), outer.bottom - outer.top,
                     SWP_NOMOVE);
}

void Win32Platform::SetWindowHeight(WindowId window, float units) {
    WindowState& state = Loaded(window);
    const RECT outer = OuterRect(state.hwnd);
    MoveWindowPixels(state, 0, 0, outer.right - outer.left, Pixels(units / TwipsPerPixelY()),
                     SWP_NOMOVE);
}

// The current left edge is kept, and SWP_NOSIZE makes the zero size ignored.
void Win32Platform::SetWindowTop(WindowId window, float units) {
    WindowState& state = Loaded(window);
    const RECT outer = OuterRect(state.hwnd);
    MoveWindowPixels(state, outer.left, Pixels(units / TwipsPerPixelY()), 0, 0, SWP_NOSIZE);
}

void Win32Platform::SetWindowLeft(WindowId window, float units) {
    WindowState& state = Loaded(window);
    const RECT outer = OuterRect(state.hwnd);
    MoveWindowPixels(state, Pixels(units / TwipsPerPixelX()), outer.top, 0, 0, SWP_NOSIZE);
}

// The client rectangle starts at 0, so its right edge is the client width in pixels.
float Win32Platform::ScaleWidth(WindowId window) {
    RECT client{};
    GetClientRect(Loaded(window).hwnd, &client);
    return static_cast<float>(client.right);
}

float Win32Platform::ScaleHeight(WindowId window) {
    RECT client{};
    GetClientRect(Loaded(window).hwnd, &client);
    return static_cast<float>(client.bottom);
}

Handle Win32Platform::hWnd(WindowId window) {
    return reinterpret_cast<Handle>(Loaded(window).hwnd);
}

// -- Screen metrics -----------------------------------------------------------

float Win32Platform::ScreenWidth() {
    // The screen size is reported in twips. At 96 dpi, 1920 pixels give 28800.
    return static_cast<float>(GetSystemMetrics(SM_CXSCREEN)) * TwipsPerPixelX();
}

float Win32Platform::ScreenHeight() {
    return static_cast<float>(GetSystemMetrics(SM_CYSCREEN)) * TwipsPerPixelY();
}

// An inch is 1440 twips, so 96 dpi gives 15 twips per pixel and 120 dpi gives 12.
float Win32Platform::TwipsPerPixelX() {
    return 1440.0f / static_cast<float>(dpiX_);
}

float Win32Platform::TwipsPerPixelY() {
    return 1440.0f / static_cast<float>(dpiY_);
}

// -- Persistent images --------------------------------------------------------

Handle Win32Platform::hDC(WindowId window) {
    // Only windows designed for persistent drawing have a handle to give out; asking for one from
    // any other window throws.
    WindowState& state = Loaded(window);
    if (!state.design.PersistentDrawing) ThrowInvalid();
    EnsureImageSize(state);
    // Whatever is drawn through the handle should show at the next paint.
    InvalidateRect(state.hwnd, nullptr, FALSE);
    return reinterpret_cast<Handle>(state.image.Dc());
}

Handle Win32Platform::hDC(ControlId picture) {
    // Unlike the window's handle, nothing is invalidated here.
    return reinterpret_cast<Handle>(ControlOfKind(picture, ControlKind::PictureBox).image.Dc());
}

PixelView Win32Platform::PersistentImage(ControlId picture) {
    const Surface& image = ControlOfKind(picture, ControlKind::PictureBox).image;
    // Any background still owed is painted first, so the bits show it rather than stale contents.
    image.PaintBackground();
    GdiFlush();  // drawing may still be queued
    // The row stride is given as the image width.
    return {image.Width(), image.Height(), image.Bits(), image.Width()};
}

// -- Controls -------------------------------------------------------------------

float Win32Platform::ControlLeft(ControlId control) {
    // Positions and sizes are the stored pixels; labels and shapes have no window to ask.
    return Control(control).left;
}
float Win32Platform::ControlTop(ControlId control) {
    return Control(control).top;
}
float Win32Platform::ControlWidth(ControlId control) {
    return Control(control).width;
}
float Win32Platform::ControlHeight(ControlId control) {
    return Control(control).height;
}

void Win32Platform::SetControlLeft(ControlId control, float pixels) {
    ControlState& found = Control(control);
    // The old area is invalidated before the move and the new one after it, so both repaint.
    InvalidateControl(Loaded(control.Window), found);
    found.left = pixels;
    InvalidateControl(Loaded(control.Window), found);
}

void Win32Platform::SetControlTop(ControlId control, float pixels) {
    ControlState& found = Control(control);
    InvalidateControl(Loaded(control.Window), found);
    found.top = pixels;
    InvalidateControl(Loaded(control.Window), found);
}

// A resized picture box keeps a persistent image of its new size.
void Win32Platform::ResizeControl(ControlId control, float width, float height) {
    ControlState& found = Control(control);
    InvalidateControl(Loaded(control.Window), found);
    found.width = width;
    found.height = height;
    // Only picture boxes own an image; labels, shapes and timers keep just the numbers.
    if (found.design.Kind == ControlKind::PictureBox) {
        found.image.Resize(Pixels(found.width), Pixels(found.height),
                           ToColorRef(found.design.BackColor));
    }
    InvalidateControl(Loaded(control.Window), found);
}

void Win32Platform::SetControlWidth(ControlId control, float pixels) {
    // The other dimension is read back so that only one changes.
    ResizeControl(control, pixels, Control(control).height);
}

void Win32Platform::SetControlHeight(ControlId control, float pixels) {
    ResizeControl(control, Control(control).width, pixels);
}

void Win32Platform::SetControlVisible(ControlId control, bool visible) {
    ControlState& found = Control(control);
    // When visibility is unchanged nothing repaints; otherwise one invalidation covers the area,
    // since it does not move.
    if (found.visible == visible) return;
    found.visible = visible;
    InvalidateControl(Loaded(control.Window), found);
}

bool Win32Platform::ControlVisible(ControlId control) {
    return Control(control).visible;
}

void Win32Platform::SetCaption(ControlId label, const std::string& caption) {
    ControlState& found = ControlOfKind(label, ControlKind::Label);
    const WindowState& state = Loaded(label.Window);
    InvalidateControl(state, found);
    found.caption = caption;
    // With AutoSize, the label is measured again before the second invalidation, so its new extent
    // is repainted.
    if (found.design.AutoSize) AutoSizeLabel(state, found);
    InvalidateControl(state, found);
}

std::string Win32Platform::Caption(ControlId label) {
    return ControlOfKind(label, ControlKind::Label).caption;
}

void Win32Platform::SetTimerEnabled(ControlId timer, bool enabled) {
    ControlState& found = ControlOfKind(timer, ControlKind::Timer);
    const HWND hwnd = Loaded(timer.Window).hwnd;
    // The id is slot + 1, the same id ReleaseWindow kills.
    const auto timerId = static_cast<UINT_PTR>(timer.Slot) + 1;
    // An interval of 0 or less never runs. Enabling such a timer sets nothing and stops any
    // running one. Enabling a running timer calls SetTimer again with the same id, which replaces
    // it and restarts its countdown.
    const bool runs = enabled && found.design.IntervalMs > 0;
    if (runs) {
        SetTimer(hwnd, timerId, static_cast<UINT>(found.design.IntervalMs), nullptr);
    } else if (found.timerEnabled) {
        KillTimer(hwnd, timerId);
    }
    // The flag records whether a system timer exists, so that only existing timers are killed,
    // here and in ReleaseWindow.
    found.timerEnabled = runs;
}

}  // namespace vantrel::win32
