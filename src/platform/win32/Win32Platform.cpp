/*
 * Runs forms as top-level windows. FormProc finds the owning Win32Platform in each window's user
 * data and the form's id in its extra bytes, and HandleMessage looks that id up in windows_ before
 * Dispatch turns the message into calls on the form's WindowEvents owner. LoadWindow creates the
 * window at its design size scaled to the display density, then its controls, and then calls
 * Form_Load. RunEventLoop, ShowModal and DoEvents pump messages; a failure thrown by a handler is
 * kept in pending_ and thrown again by whichever of these loops is running once it stops.
 */
#include "platform/win32/Win32Platform.h"

#include <windowsx.h>
// windows.h first: the OLE headers build on it.
#include <ole2.h>
#include <oleacc.h>

#include "platform/win32/WideText.h"

namespace vantrel::win32 {
namespace {

constexpr wchar_t kFormClass[] = L"VantrelForm";
constexpr int kIconResource = 1;

struct CreateParams {
    Win32Platform* platform;
    WindowId id;
};

// WM_NCCREATE is the first message that carries the creation parameters; messages before it find
// no platform in the user data and get default handling. The parameters point to a local of
// CreateFormWindow, so their values are copied into the window and the pointer is not kept.
LRESULT CALLBACK FormProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        const auto* params = static_cast<const CreateParams*>(create->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(params->platform));
        SetWindowLongPtrW(hwnd, 0, static_cast<LONG_PTR>(params->id));
    }
    auto* platform = reinterpret_cast<Win32Platform*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (platform == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
    const auto id = static_cast<WindowId>(GetWindowLongPtrW(hwnd, 0));
    return platform->HandleMessage(id, hwnd, message, wParam, lParam);
}

ATOM RegisterFormClass(HINSTANCE instance) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    // No CS_DBLCLKS: a quick second press must arrive as a press of its own.
    wc.style = 0;
    wc.lpfnWndProc = FormProc;
    wc.cbWndExtra = sizeof(LONG_PTR);
    wc.hInstance = instance;
    wc.hIcon = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 32, 32, LR_SHARED));
    wc.hIconSm = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON, 16, 16, LR_SHARED));
    wc.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // the standard arrow
    wc.lpszClassName = kFormClass;
    return RegisterClassExW(&wc);
}

// Shift is 1, Ctrl 2 and Alt 4, so Shift with Alt gives 5. Alt is read from the keyboard because
// the mouse messages' key flags do not include it.
std::int16_t ModifierMask(WPARAM keys) {
    std::int16_t mask = 0;
    if ((keys & MK_SHIFT) != 0) mask |= 1;
    if ((keys & MK_CONTROL) != 0) mask |= 2;
    if (GetKeyState(VK_MENU) < 0) mask |= 4;
    return mask;
}

// GetKeyState is negative while a key is down; the keys are put into mouse-flag form so that
// keyboard and mouse events get the same bits from ModifierMask.
std::int16_t KeyboardModifiers() {
    WPARAM keys = 0;
    if (GetKeyState(VK_SHIFT) < 0) keys |= MK_SHIFT;
    if (GetKeyState(VK_CONTROL) < 0) keys |= MK_CONTROL;
    return ModifierMask(keys);
}

// Left is 1, right 2, middle 4, first extra 8 and second extra 16; left and right held together
// give 3.
std::int16_t HeldButtons(WPARAM keys) {
    std::int16_t buttons = 0;
    if ((keys & MK_LBUTTON) != 0) buttons |= 1;
    if ((keys & MK_RBUTTON) != 0) buttons |= 2;
    if ((keys & MK_MBUTTON) != 0) buttons |= 4;
    if ((keys & MK_XBUTTON1) != 0) buttons |= 8;
    if ((keys & MK_XBUTTON2) != 0) buttons |= 16;
    return buttons;
}

std::int16_t ExtraButton(WPARAM wParam) {
    return GET_XBUTTON_WPARAM(wParam) == XBUTTON1 ? 8 : 16;
}

}  // namespace

Win32Platform::Win32Platform(HINSTANCE instance)
    : instance_(instance), windowClass_(RegisterFormClass(instance)) {
    const HDC screen = ::GetDC(nullptr);
    dpiX_ = GetDeviceCaps(screen, LOGPIXELSX);
    dpiY_ = GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
}

Win32Platform::~Win32Platform() {
    for (auto& entry : windows_) ReleaseWindow(*entry.second);
    // windowClass_ is 0 when registration failed, and then there is nothing to unregister; COM is
    // shut down only if this object started it.
    if (windowClass_ != 0) UnregisterClassW(kFormClass, instance_);
    if (comStarted_) CoUninitialize();
}

HWND Win32Platform::CreateFormWindow(WindowState& state) {
    const WindowDesign& design = state.design;
    const bool tool = design.Border == BorderStyle::FixedToolWindow;
    // A form that is not a tool window is a bare popup with neither caption nor border.
    DWORD style = tool ? (WS_OVERLAPPED | WS_CAPTION) : WS_POPUP;
    if (tool && design.ControlBox) style |= WS_SYSMENU;
    DWORD exStyle = design.ShowInTaskbar ? WS_EX_APPWINDOW : WS_EX_TOOLWINDOW;
    if (tool) exStyle |= WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE;
    // The design size is in 96-dpi units: 300 wide at 144 dpi gives 450 pixels. AdjustWindowRectEx
    // then grows this client rectangle into the outer size that these styles need.
    RECT outer{0, 0, MulDiv(design.ClientWidth, dpiX_, 96), MulDiv(design.ClientHeight, dpiY_, 96)};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    state.designedOuter = {outer.right - outer.left, outer.bottom - outer.top};
    CreateParams params{this, state.id};
    return CreateWindowExW(exStyle, kFormClass, Widen(design.Caption).c_str(), style, CW_USEDEFAULT,
                           CW_USEDEFAULT, state.designedOuter.cx, state.designedOuter.cy, nullptr,
                           nullptr, instance_, &params);
}

WindowId Win32Platform::LoadWindow(const WindowDesign& design, WindowEvents& owner) {
    const WindowId id = nextId_++;
    auto created = std::make_unique<WindowState>();
    created->id = id;
    created->owner = &owner;
    created->design = design;
    WindowState& state = *created;
    // The unique_ptr keeps state at one address while windows_ changes. On failure the entry is
    // erased so the id does not stay in the map.
    windows_[id] = std::move(created);
    state.hwnd = CreateFormWindow(state);
    if (state.hwnd == nullptr) {
        windows_.erase(id);
        throw Failure(FailureNumber::InvalidProcedureCall, "Cannot create the window");
    }
    // The system widens a small captioned window to its own minimum while it
    // creates it, before the window can answer the size query; now it does.
    ::SetWindowPos(state.hwnd, nullptr, 0, 0, state.designedOuter.cx, state.designedOuter.cy,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    CreateControls(state);
    if (design.PersistentDrawing) EnsureImageSize(state);
    // The id is set before Form_Load, so the handler can already act on its own window.
    owner.Window = id;
    owner.Form_Load();
    return id;
}

void Win32Platform::Show(WindowId window) {
    const WindowState& state = Loaded(window);
    if (IsWindowVisible(state.hwnd)) return;
    ShowWindow(state.hwnd, SW_SHOW);
    UpdateWindow(state.hwnd);
}

void Win32Platform::ShowModal(WindowId window) {
    Show(window);
    const HWND hwnd = Loaded(window).hwnd;
    MSG message;
    // The loop ends when a failure is pending, when the form is unloaded or hidden, or when
    // GetMessageW returns WM_QUIT or an error.
    while (!pending_ && IsLoaded(window) && IsWindowVisible(hwnd)) {
        if (!PumpOne(message)) {
            // Leave the quit request for the outer loop.
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
    }
    // A failure thrown while the form was open comes out here, from ShowModal, to its caller.
    RethrowPending();
}

void Win32Platform::Hide(WindowId window) {
    WindowState& state = Loaded(window);
    ReleaseEscapeHotKey(state);
    ShowWindow(state.hwnd, SW_HIDE);
}

void Win32Platform::Unload(WindowId window) noexcept {
    const auto found = windows_.find(window);
    if (found == windows_.end()) return;
    ReleaseWindow(*found->second);
}

bool Win32Platform::IsLoaded(WindowId window) const {
    const auto found = windows_.find(window);
    return found != windows_.end() && found->second->hwnd != nullptr;
}

void Win32Platform::RunEventLoop() {
    MSG message;
    // Every message may unload a window, so the condition is checked after
    // each one; the loop needs no quit message to notice the last unload.
    while (!pending_ && AnyWindowLoaded()) {
        if (!PumpOne(message)) break;
    }
    RethrowPending();
}

void Win32Platform::DoEvents() {
    MSG message;
    // Only messages already queued are handled, and the call returns as soon as the queue is
    // empty. A quit request is posted again for the loop that waits next.
    while (!pending_ && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(message.wParam));
            break;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    RethrowPending();
}

bool Win32Platform::PumpOne(MSG& message) {
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1) return false;
    TranslateMessage(&message);
    DispatchMessageW(&message);
    return true;
}

void Win32Platform::RethrowPending() {
    if (!pending_) return;
    std::exception_ptr failure = pending_;
    // pending_ is cleared first so the next loop starts without the old failure.
    pending_ = nullptr;
    std::rethrow_exception(failure);
}

void Win32Platform::ReportUnhandledFailure(const Failure& failure) {
    const std::string text = "実行時エラー '" + std::to_string(static_cast<int>(failure.Number())) +
                             "':\n\n" + failure.Description();
    // No window of the program is left to stand above it or to take its input.
    MessageBoxW(nullptr, Widen(text).c_str(), L"Vantrel",
                MB_OK | MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
}

int Win32Platform::MsgBox(const std::string& prompt, int style, const std::string& title) {
    // style goes to MessageBoxW as its flags, and the result is the id of the pressed button; an
    // empty title gives the fixed caption.
    const std::string caption = title.empty() ? std::string("Vantrel") : title;
    return MessageBoxW(nullptr, Widen(prompt).c_str(), Widen(caption).c_str(),
                       static_cast<UINT>(style) | MB_SETFOREGROUND);
}

LRESULT Win32Platform::HandleMessage(WindowId id, HWND hwnd, UINT message, WPARAM wParam,
                                     LPARAM lParam) noexcept {
    const auto found = windows_.find(id);
    // A message for an id that is not in windows_, or one that arrives while the stored handle
    // differs, gets default handling. This covers every message sent during CreateWindowExW,
    // because state.hwnd is assigned only after that call returns.
    if (found == windows_.end() || found->second->hwnd != hwnd) {
        return DefWindowProcW(hwnd, message, wParam, lParam);
    }
    try {
        return Dispatch(*found->second, message, wParam, lParam);
    } catch (...) {
        // No exception may unwind through the system's frames: keep it and let
        // the running message loop end and throw it again.
        if (!pending_) pending_ = std::current_exception();
        return 0;
    }
}

LRESULT Win32Platform::Dispatch(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ERASEBKGND:
            // Nonzero tells the system the background is erased, so nothing is filled before
            // WM_PAINT.
            return 1;  // WM_PAINT paints every pixel itself
        case WM_PAINT:
            Paint(state);
            return 0;
        case WM_LBUTTONDOWN:
            DeliverMouseDown(state, 1, wParam, lParam);
            return 0;
        case WM_RBUTTONDOWN:
            DeliverMouseDown(state, 2, wParam, lParam);
            return 0;
        case WM_MBUTTONDOWN:
            DeliverMouseDown(state, 4, wParam, lParam);
            return 0;
        case WM_XBUTTONDOWN:
            DeliverMouseDown(state, ExtraButton(wParam), wParam, lParam);
            // TRUE is what the system expects back from a handled extra-button press.
            return TRUE;
        case WM_MOUSEMOVE:
            DeliverMouseMove(state, wParam, lParam);
            return 0;
        case WM_KEYDOWN:
            state.owner->Form_KeyDown(static_cast<std::int16_t>(wParam), KeyboardModifiers());
            return 0;
        case WM_SYSKEYDOWN:
            // F10 and keys held with Alt: the form sees them too, and the
            // system still gets its say (Alt+F4 closes) if the form is left.
            state.owner->Form_KeyDown(static_cast<std::int16_t>(wParam), KeyboardModifiers());
            // The handler may have unloaded the form; its handle is then null and the default
            // handling is skipped.
            if (state.hwnd == nullptr) return 0;
            return DefWindowProcW(state.hwnd, message, wParam, lParam);
        case WM_HOTKEY:
            // Only Escape is ever registered, and only while another program
            // has the keyboard (BringToForeground).
            state.owner->Form_KeyDown(VK_ESCAPE, 0);
            return 0;
        case WM_ACTIVATE:
            // An active form gets its keys directly, so the Escape hot key is let go.
            if (LOWORD(wParam) != WA_INACTIVE) ReleaseEscapeHotKey(state);
            return DefWindowProcW(state.hwnd, message, wParam, lParam);
        case WM_TIMER:
            DeliverTimer(state, wParam);
            return 0;
        case WM_CLOSE:
            // Closing goes through Unload rather than default handling, so the platform's own
            // release steps run.
            Unload(state.id);
            return 0;
        case WM_GETOBJECT:
            return AnswerAccessibilityQuery(state, wParam, lParam);
        case WM_GETMINMAXINFO:
            // The system's own minimum for a captioned window is wider than
            // the countdown's design; a form's smallest size is its design.
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {state.designedOuter.cx,
                                                                     state.designedOuter.cy};
            return 0;
        default:
            return DefWindowProcW(state.hwnd, message, wParam, lParam);
    }
}

// Asked for the client area, the form describes its labels; for anything
// else the system's own answer stands.
LRESULT Win32Platform::AnswerAccessibilityQuery(WindowState& state, WPARAM wParam, LPARAM lParam) {
    // The values are compared as 32 bits: the object id sits in the low 32 bits of lParam and
    // OBJID_CLIENT is negative, so a comparison at full width could miss it.
    if (static_cast<DWORD>(lParam) != static_cast<DWORD>(OBJID_CLIENT)) {
        return DefWindowProcW(state.hwnd, WM_GETOBJECT, wParam, lParam);
    }
    // The answer crosses to the asking process through COM.
    if (!comStarted_) comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    const WindowId id = state.id;
    // The reader captures the id rather than state, so each call looks the window up afresh and
    // finds no labels once the form is unloaded.
    return AnswerClientObject(state.hwnd, wParam, [this, id] { return VisibleLabels(id); });
}

void Win32Platform::DeliverMouseDown(WindowState& state, std::int16_t button, WPARAM wParam,
                                     LPARAM lParam) {
    const auto x = static_cast<float>(GET_X_LPARAM(lParam));
    const auto y = static_cast<float>(GET_Y_LPARAM(lParam));
    if (OverVisibleLabel(state, x, y)) return;  // the label takes it and handles nothing
    state.owner->Form_MouseDown(button, ModifierMask(wParam), x, y);
}

void Win32Platform::DeliverMouseMove(WindowState& state, WPARAM wParam, LPARAM lParam) {
    // GET_X_LPARAM keeps the sign, so positions left of or above the client area stay negative.
    const auto x = static_cast<float>(GET_X_LPARAM(lParam));
    const auto y = static_cast<float>(GET_Y_LPARAM(lParam));
    if (OverVisibleLabel(state, x, y)) return;
    state.owner->Form_MouseMove(HeldButtons(wParam), ModifierMask(wParam), x, y);
}

void Win32Platform::DeliverTimer(WindowState& state, WPARAM timerId) {
    // Timer ids are the control index plus one: id 3 reaches controls[2] and calls Timer(2). Id 0
    // wraps to the largest size_t and is rejected by the bound check.
    const auto slot = static_cast<std::size_t>(timerId) - 1;
    if (slot >= state.controls.size()) return;
    const ControlState& control = *state.controls[slot];
    // A timer message still queued after its control was disabled, or one for a control that is
    // not a timer, is dropped.
    if (control.design.Kind != ControlKind::Timer || !control.timerEnabled) return;
    state.owner->Timer(static_cast<int>(slot));
}

}  // namespace vantrel::win32
