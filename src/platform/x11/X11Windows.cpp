// Windows, their geometry, pictures and controls; window properties.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/Numbers.h"
#include "platform/ApiConstants.h"
#include "platform/x11/X11Platform.h"

namespace vantrel::x11 {
namespace {

constexpr int kGrabRetryMs = 10;
constexpr int kGrabPatienceMs = 1000;

// The window-manager hints a managed window carries.
constexpr std::uint32_t kHintsInput = 1;        // WM_HINTS: InputHint
constexpr std::uint32_t kSizePosition = 1 | 4;  // WM_NORMAL_HINTS: USPosition, PPosition
constexpr std::uint32_t kSizeMinMax = 16 | 32;  // PMinSize, PMaxSize
constexpr std::uint32_t kMotifFunctions = 1, kMotifDecorations = 2;
constexpr std::uint32_t kMotifMove = 4;
constexpr std::uint32_t kMotifBorder = 2, kMotifTitle = 8;

[[noreturn]] void ThrowInvalid() {
    throw Failure(FailureNumber::InvalidProcedureCall, "Invalid procedure call or argument");
}

int Pixels(float value) {
    return RoundToInt32(value);
}

void SleepMs(int milliseconds) {
    const timespec pause{0, static_cast<long>(milliseconds) * 1000000L};
    nanosleep(&pause, nullptr);
}

std::int64_t NowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

std::uint16_t Extent(int pixels) {
    return static_cast<std::uint16_t>(std::clamp(pixels, 1, 32767));
}

const char* GrabTrouble(std::uint8_t status) {
    switch (status) {
        case XCB_GRAB_STATUS_ALREADY_GRABBED:
            return "another program holds it (AlreadyGrabbed)";
        case XCB_GRAB_STATUS_FROZEN:
            return "another program has frozen it (Frozen)";
        case XCB_GRAB_STATUS_NOT_VIEWABLE:
            return "the overlay is not on the screen (NotViewable)";
        default:
            return "the X server refused it";
    }
}

}  // namespace

// -- Bookkeeping ---------------------------------------------------------------------

WindowState& X11Platform::Loaded(WindowId window) const {
    const auto found = windows_.find(window);
    if (found == windows_.end() || found->second->window == 0) ThrowInvalid();
    return *found->second;
}

WindowState* X11Platform::ByXWindow(xcb_window_t window) const {
    if (window == 0) return nullptr;
    for (const auto& entry : windows_) {
        if (entry.second->window == window) return entry.second.get();
    }
    return nullptr;
}

ControlState& X11Platform::Control(ControlId control) const {
    WindowState& state = Loaded(control.Window);
    if (control.Slot < 0 || static_cast<std::size_t>(control.Slot) >= state.controls.size()) {
        ThrowInvalid();
    }
    return state.controls[static_cast<std::size_t>(control.Slot)];
}

ControlState& X11Platform::ControlOfKind(ControlId control, ControlKind kind) const {
    ControlState& found = Control(control);
    if (found.design.Kind != kind) ThrowInvalid();
    return found;
}

bool X11Platform::AnyWindowLoaded() const {
    for (const auto& entry : windows_) {
        if (entry.second->window != 0) return true;
    }
    return false;
}

// Designs are laid out at 96 dots per inch.
int X11Platform::Scaled(double designPixels) const {
    return static_cast<int>(std::lround(designPixels * dpi_ / 96.0));
}

// -- Loading and unloading --------------------------------------------------------------

WindowId X11Platform::LoadWindow(const WindowDesign& design, WindowEvents& owner) {
    const WindowId id = nextId_++;
    auto created = std::make_unique<WindowState>();
    WindowState& state = *created;
    state.id = id;
    state.owner = &owner;
    state.design = design;
    state.overlay = design.Border != BorderStyle::FixedToolWindow;
    state.width = Scaled(design.ClientWidth);
    state.height = Scaled(design.ClientHeight);
    windows_[id] = std::move(created);
    CreateXWindow(state);
    CreateControls(state);
    owner.Window = id;
    owner.Form_Load();
    return id;
}

void X11Platform::CreateXWindow(WindowState& state) {
    const xcb_window_t window = xcb_generate_id(connection_);
    state.window = window;
    if (state.overlay) {
        // Unmanaged: no window manager moves, frames or stacks it. It paints
        // every pixel itself, so the server paints no background first.
        const std::uint32_t values[] = {
            XCB_BACK_PIXMAP_NONE, 1,
            XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_POINTER_MOTION |
                XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_VISIBILITY_CHANGE};
        xcb_create_window(
            connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0, Extent(state.width),
            Extent(state.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
            XCB_CW_BACK_PIXMAP | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
        // The plain name needs no atom from the server, so no round trip.
        xcb_change_property(
            connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
            static_cast<std::uint32_t>(state.design.Caption.size()), state.design.Caption.data());
        return;
    }
    const std::uint32_t values[] = {PixelOf(state.design.BackColor),
                                    XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_KEY_PRESS |
                                        XCB_EVENT_MASK_BUTTON_PRESS |
                                        XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, 0, 0,
                      Extent(state.width), Extent(state.height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    DescribeManagedWindow(state);
}

// A small fixed tool window: a title bar without buttons, no taskbar entry.
void X11Platform::DescribeManagedWindow(const WindowState& state) {
    const xcb_window_t window = state.window;
    SetTitle(window, state.design.Caption);
    SetFixedSize(window, state.width, state.height, false);
    SetCardinals(window, Atom("WM_PROTOCOLS"), XCB_ATOM_ATOM, {Atom("WM_DELETE_WINDOW")});
    SetCardinals(window, Atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM,
                 {Atom("_NET_WM_WINDOW_TYPE_UTILITY"), Atom("_NET_WM_WINDOW_TYPE_DIALOG")});
    std::vector<std::uint32_t> wmState;
    if (!state.design.ShowInTaskbar) {
        wmState = {Atom("_NET_WM_STATE_SKIP_TASKBAR"), Atom("_NET_WM_STATE_SKIP_PAGER")};
    }
    SetCardinals(window, Atom("_NET_WM_STATE"), XCB_ATOM_ATOM, wmState);
    const std::uint32_t functions = state.design.ControlBox ? kMotifMove | 32 : kMotifMove;
    SetCardinals(
        window, Atom("_MOTIF_WM_HINTS"), Atom("_MOTIF_WM_HINTS"),
        {kMotifFunctions | kMotifDecorations, functions, kMotifBorder | kMotifTitle, 0, 0});
}

void X11Platform::CreateControls(WindowState& state) {
    for (const ControlDesign& design : state.design.Controls) {
        ControlState control;
        control.design = design;
        control.left = static_cast<float>(Scaled(design.Left));
        control.top = static_cast<float>(Scaled(design.Top));
        control.width = static_cast<float>(Scaled(design.Width));
        control.height = static_cast<float>(Scaled(design.Height));
        control.visible = design.Visible && design.Kind != ControlKind::Timer;
        control.caption = design.Caption;
        // Measured when first needed, so loading fonts never delays the freeze.
        control.sizePending = design.Kind == ControlKind::Label && design.AutoSize;
        state.controls.push_back(std::move(control));
    }
    for (std::size_t slot = 0; slot < state.controls.size(); ++slot) {
        const ControlDesign& design = state.controls[slot].design;
        if (design.Kind == ControlKind::Timer && design.Enabled) {
            SetTimerEnabled({state.id, static_cast<int>(slot)}, true);
        }
    }
}

void X11Platform::Show(WindowId window) {
    WindowState& state = Loaded(window);
    if (state.visible) return;
    MapWindow(state);
}

void X11Platform::Hide(WindowId window) {
    WindowState& state = Loaded(window);
    ReleaseInput(state);
    xcb_unmap_window(connection_, state.window);
    state.visible = false;
    xcb_flush(connection_);
}

void X11Platform::Unload(WindowId window) noexcept {
    const auto found = windows_.find(window);
    if (found == windows_.end()) return;
    ReleaseWindow(*found->second);
    xcb_flush(connection_);
}

bool X11Platform::IsLoaded(WindowId window) const {
    const auto found = windows_.find(window);
    return found != windows_.end() && found->second->window != 0;
}

void X11Platform::ReleaseWindow(WindowState& state) noexcept {
    if (state.window == 0) return;
    ReleaseInput(state);
    xcb_destroy_window(connection_, state.window);
    state.window = 0;  // from here on the window counts as unloaded
    state.visible = false;
    for (ControlState& control : state.controls) {
        control.timerEnabled = false;
        if (control.image != 0) xcb_free_pixmap(connection_, control.image);
        control.image = 0;
    }
    if (state.image != 0) xcb_free_pixmap(connection_, state.image);
    state.image = 0;
}

// -- Showing, stacking and input ----------------------------------------------------------

void X11Platform::MapWindow(WindowState& state) {
    if (state.overlay) {
        const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(connection_, state.window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    }
    xcb_map_window(connection_, state.window);
    state.visible = true;
    if (state.overlay) TakeInput(state);
    xcb_flush(connection_);
}

// An unmanaged window gets no focus from anyone: it takes the pointer and the
// keyboard, so that clicks and Escape arrive under any window manager or none.
// A grab may be refused for a moment after start (another tool finishing its
// own); a grab that stays refused is a failure the user must hear about.
void X11Platform::TakeInput(WindowState& state) {
    if (state.grabbed) return;
    const std::int64_t deadline = NowMs() + kGrabPatienceMs;
    std::uint8_t status = XCB_GRAB_STATUS_SUCCESS;
    for (;;) {
        xcb_grab_pointer_reply_t* pointer = xcb_grab_pointer_reply(
            connection_,
            xcb_grab_pointer(connection_, 0, state.window,
                             XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_POINTER_MOTION,
                             XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                             XCB_CURRENT_TIME),
            nullptr);
        status = pointer != nullptr ? pointer->status
                                    : static_cast<std::uint8_t>(XCB_GRAB_STATUS_NOT_VIEWABLE);
        std::free(pointer);
        if (status == XCB_GRAB_STATUS_SUCCESS) {
            xcb_grab_keyboard_reply_t* keyboard = xcb_grab_keyboard_reply(
                connection_,
                xcb_grab_keyboard(connection_, 0, state.window, XCB_CURRENT_TIME,
                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                nullptr);
            status = keyboard != nullptr ? keyboard->status
                                         : static_cast<std::uint8_t>(XCB_GRAB_STATUS_NOT_VIEWABLE);
            std::free(keyboard);
            if (status == XCB_GRAB_STATUS_SUCCESS) break;
            xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
            if (NowMs() >= deadline) {
                throw Failure(FailureNumber::PermissionDenied,
                              std::string("Permission denied: the keyboard cannot be taken, ") +
                                  GrabTrouble(status) +
                                  "; close the menu or program that holds it and try again");
            }
        } else if (NowMs() >= deadline) {
            throw Failure(FailureNumber::PermissionDenied,
                          std::string("Permission denied: the mouse cannot be taken, ") +
                              GrabTrouble(status) +
                              "; close the menu or program that holds it and try again");
        }
        SleepMs(kGrabRetryMs);
    }
    state.grabbed = true;
}

void X11Platform::ReleaseInput(WindowState& state) noexcept {
    if (!state.grabbed) return;
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
    state.grabbed = false;
}

bool X11Platform::SetWindowPos(Handle window, Handle insertAfter, int x, int y, int cx, int cy,
                               std::uint32_t flags) {
    WindowState* state = ByXWindow(static_cast<xcb_window_t>(window));
    if (state == nullptr) return false;
    if ((flags & api::PosNoMove) == 0) {
        state->left = x;
        state->top = y;
    }
    if ((flags & api::PosNoSize) == 0) {
        state->width = cx;
        state->height = cy;
    }
    if ((flags & (api::PosNoMove | api::PosNoSize)) != (api::PosNoMove | api::PosNoSize)) {
        MoveResize(*state);
    }
    if (insertAfter == api::TopmostWindow) {
        const std::uint32_t above[] = {XCB_STACK_MODE_ABOVE};
        xcb_configure_window(connection_, state->window, XCB_CONFIG_WINDOW_STACK_MODE, above);
    }
    if ((flags & api::PosShowWindow) != 0) {
        if (!state->visible) {
            MapWindow(*state);
        } else if (state->overlay) {
            TakeInput(*state);
        }
    }
    xcb_flush(connection_);
    return true;
}

// -- Geometry ----------------------------------------------------------------------------------

void X11Platform::MoveResize(WindowState& state) {
    const std::uint32_t values[] = {static_cast<std::uint32_t>(state.left),
                                    static_cast<std::uint32_t>(state.top), Extent(state.width),
                                    Extent(state.height)};
    xcb_configure_window(connection_, state.window,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT,
                         values);
    if (!state.overlay) SetFixedSize(state.window, state.width, state.height, true);
}

// A window without a frame has equal outer and inner sizes; a managed one
// is sized by its inner area, as the frame is the window manager's.
void X11Platform::SetWindowWidth(WindowId window, float units) {
    WindowState& state = Loaded(window);
    state.width = std::max(Pixels(units / twipsPerPixel_), 0);
    MoveResize(state);
}

void X11Platform::SetWindowHeight(WindowId window, float units) {
    WindowState& state = Loaded(window);
    state.height = std::max(Pixels(units / twipsPerPixel_), 0);
    MoveResize(state);
}

void X11Platform::SetWindowTop(WindowId window, float units) {
    WindowState& state = Loaded(window);
    state.top = Pixels(units / twipsPerPixel_);
    MoveResize(state);
}

void X11Platform::SetWindowLeft(WindowId window, float units) {
    WindowState& state = Loaded(window);
    state.left = Pixels(units / twipsPerPixel_);
    MoveResize(state);
}

float X11Platform::ScaleWidth(WindowId window) {
    return static_cast<float>(Loaded(window).width);
}

float X11Platform::ScaleHeight(WindowId window) {
    return static_cast<float>(Loaded(window).height);
}

Handle X11Platform::hWnd(WindowId window) {
    return static_cast<Handle>(Loaded(window).window);
}

// -- Persistent images: pixmaps in the server ---------------------------------------------

void X11Platform::EnsureWindowImage(WindowState& state) {
    if (state.image != 0 && state.imageWidth == state.width && state.imageHeight == state.height) {
        return;
    }
    const xcb_pixmap_t image = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, screen_->root_depth, image, screen_->root, Extent(state.width),
                      Extent(state.height));
    const std::uint32_t fill[] = {PixelOf(state.design.BackColor)};
    xcb_change_gc(connection_, paintGc_, XCB_GC_FOREGROUND, fill);
    const xcb_rectangle_t all{0, 0, Extent(state.width), Extent(state.height)};
    xcb_poly_fill_rectangle(connection_, image, paintGc_, 1, &all);
    if (state.image != 0) {
        xcb_copy_area(connection_, state.image, image, copyGc_, 0, 0, 0, 0,
                      Extent(std::min(state.imageWidth, state.width)),
                      Extent(std::min(state.imageHeight, state.height)));
        xcb_free_pixmap(connection_, state.image);
    }
    state.image = image;
    state.imageWidth = state.width;
    state.imageHeight = state.height;
}

void X11Platform::EnsurePictureImage(ControlState& picture) {
    const int width = Pixels(picture.width);
    const int height = Pixels(picture.height);
    if (picture.image != 0 && picture.imageWidth == width && picture.imageHeight == height) return;
    if (picture.image != 0) xcb_free_pixmap(connection_, picture.image);
    picture.image = 0;
    picture.imageWidth = width;
    picture.imageHeight = height;
    if (width <= 0 || height <= 0) return;  // an empty picture has no pixmap
    picture.image = xcb_generate_id(connection_);
    xcb_create_pixmap(connection_, screen_->root_depth, picture.image, screen_->root, Extent(width),
                      Extent(height));
    const std::uint32_t fill[] = {PixelOf(picture.design.BackColor)};
    xcb_change_gc(connection_, paintGc_, XCB_GC_FOREGROUND, fill);
    const xcb_rectangle_t all{0, 0, Extent(width), Extent(height)};
    xcb_poly_fill_rectangle(connection_, picture.image, paintGc_, 1, &all);
}

Handle X11Platform::hDC(WindowId window) {
    WindowState& state = Loaded(window);
    if (!state.design.PersistentDrawing) ThrowInvalid();
    EnsureWindowImage(state);
    return static_cast<Handle>(state.image);
}

Handle X11Platform::hDC(ControlId picture) {
    ControlState& found = ControlOfKind(picture, ControlKind::PictureBox);
    EnsurePictureImage(found);
    return static_cast<Handle>(found.image);
}

// The copy stays inside the server; nothing of the screen comes to us.
bool X11Platform::BitBlt(Handle destination, int x, int y, int width, int height, Handle source,
                         int sourceX, int sourceY, std::uint32_t rop) {
    if (rop != api::SourceCopy || width <= 0 || height <= 0 || destination == 0 || source == 0) {
        return false;
    }
    WindowState* shown = nullptr;
    bool known = false;
    for (const auto& entry : windows_) {
        WindowState& state = *entry.second;
        if (state.window == 0) continue;
        if (state.image != 0 && static_cast<Handle>(state.image) == destination) {
            known = true;
            if (state.visible) shown = &state;
        }
        for (const ControlState& control : state.controls) {
            if (control.image != 0 && static_cast<Handle>(control.image) == destination) {
                known = true;
            }
        }
    }
    if (!known) return false;
    xcb_copy_area(
        connection_, static_cast<xcb_drawable_t>(source), static_cast<xcb_drawable_t>(destination),
        copyGc_, static_cast<std::int16_t>(sourceX), static_cast<std::int16_t>(sourceY),
        static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), Extent(width), Extent(height));
    if (shown != nullptr) Invalidate(*shown, {x, y, width, height});
    return true;
}

// Only the picture comes back from the server, as 0x00RRGGBB.
PixelView X11Platform::PersistentImage(ControlId picture) {
    ControlState& found = ControlOfKind(picture, ControlKind::PictureBox);
    EnsurePictureImage(found);
    found.pixels.clear();
    if (found.image == 0) return {0, 0, nullptr, 0};
    const int width = found.imageWidth;
    const int height = found.imageHeight;
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(connection_,
                            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, found.image, 0, 0,
                                          Extent(width), Extent(height), ~0u),
                            nullptr);
    if (reply == nullptr) {
        throw Failure(FailureNumber::OutOfMemory, "Out of memory: the picture cannot be read");
    }
    const std::uint8_t* data = xcb_get_image_data(reply);
    const int length = xcb_get_image_data_length(reply);
    const int bytesPerPixel = height > 0 && width > 0 ? length / height / width : 0;
    const std::size_t stride = height > 0 ? static_cast<std::size_t>(length / height) : 0;
    const bool lsbFirst = xcb_get_setup(connection_)->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    if (bytesPerPixel != 4 || visual_ == nullptr) {
        std::free(reply);
        throw Failure(FailureNumber::InternalError,
                      "Internal error: this display's pixel format is not supported");
    }
    found.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* line = data + stride * static_cast<std::size_t>(row);
        for (int column = 0; column < width; ++column) {
            const std::uint8_t* at = line + column * 4;
            const std::uint32_t value =
                lsbFirst
                    ? (at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24)
                    : (at[3] | at[2] << 8 | at[1] << 16 | static_cast<std::uint32_t>(at[0]) << 24);
            found.pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(column)] = RgbOf(value);
        }
    }
    std::free(reply);
    return {width, height, found.pixels.data(), width};
}

// -- Controls
// --------------------------------------------------------------------------------------

float X11Platform::ControlLeft(ControlId control) {
    return Control(control).left;
}
float X11Platform::ControlTop(ControlId control) {
    return Control(control).top;
}
float X11Platform::ControlWidth(ControlId control) {
    ControlState& found = Control(control);
    EnsureMeasured(found);
    return found.width;
}
float X11Platform::ControlHeight(ControlId control) {
    ControlState& found = Control(control);
    EnsureMeasured(found);
    return found.height;
}

// This toolkit places controls on whole pixels: a position reads back as the
// pixel it landed on.
void X11Platform::SetControlLeft(ControlId control, float pixels) {
    ControlState& found = Control(control);
    InvalidateControl(Loaded(control.Window), found);
    found.left = static_cast<float>(Pixels(pixels));
    InvalidateControl(Loaded(control.Window), found);
}

void X11Platform::SetControlTop(ControlId control, float pixels) {
    ControlState& found = Control(control);
    InvalidateControl(Loaded(control.Window), found);
    found.top = static_cast<float>(Pixels(pixels));
    InvalidateControl(Loaded(control.Window), found);
}

void X11Platform::ResizeControl(ControlId control, float width, float height) {
    ControlState& found = Control(control);
    InvalidateControl(Loaded(control.Window), found);
    found.width = static_cast<float>(Pixels(width));
    found.height = static_cast<float>(Pixels(height));
    found.sizePending = false;
    InvalidateControl(Loaded(control.Window), found);
}

void X11Platform::SetControlWidth(ControlId control, float pixels) {
    ResizeControl(control, pixels, ControlHeight(control));
}

void X11Platform::SetControlHeight(ControlId control, float pixels) {
    ResizeControl(control, ControlWidth(control), pixels);
}

void X11Platform::SetControlVisible(ControlId control, bool visible) {
    ControlState& found = Control(control);
    if (found.visible == visible) return;
    found.visible = visible;
    InvalidateControl(Loaded(control.Window), found);
}

bool X11Platform::ControlVisible(ControlId control) {
    return Control(control).visible;
}

void X11Platform::SetCaption(ControlId label, const std::string& caption) {
    ControlState& found = ControlOfKind(label, ControlKind::Label);
    const WindowState& state = Loaded(label.Window);
    InvalidateControl(state, found);
    found.caption = caption;
    if (found.design.AutoSize) found.sizePending = true;
    if (state.visible) EnsureMeasured(found);
    InvalidateControl(state, found);
}

std::string X11Platform::Caption(ControlId label) {
    return ControlOfKind(label, ControlKind::Label).caption;
}

void X11Platform::SetTimerEnabled(ControlId timer, bool enabled) {
    ControlState& found = ControlOfKind(timer, ControlKind::Timer);
    const bool runs = enabled && found.design.IntervalMs > 0;
    if (runs && !found.timerEnabled) found.nextTickMs = NowMs() + found.design.IntervalMs;
    found.timerEnabled = runs;
}

// -- Properties ----------------------------------------------------------------------------------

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
    if (atoms_.empty()) {
        std::vector<xcb_intern_atom_cookie_t> cookies;
        for (const char* wanted : kNames) {
            cookies.push_back(xcb_intern_atom(
                connection_, 0, static_cast<std::uint16_t>(std::strlen(wanted)), wanted));
        }
        for (std::size_t i = 0; i < cookies.size(); ++i) {
            xcb_intern_atom_reply_t* reply =
                xcb_intern_atom_reply(connection_, cookies[i], nullptr);
            atoms_[kNames[i]] = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
            std::free(reply);
        }
    }
    const auto found = atoms_.find(name);
    if (found != atoms_.end()) return found->second;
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
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, Atom("UTF8_STRING"),
                        8, static_cast<std::uint32_t>(utf8.size()), utf8.data());
}

// Both names: window managers read the UTF-8 one, older tools the plain one.
void X11Platform::SetTitle(xcb_window_t window, const std::string& utf8) {
    SetText(window, Atom("_NET_WM_NAME"), utf8);
    SetText(window, XCB_ATOM_WM_NAME, utf8);
    const char kClass[] = "vantrel\0Vantrel";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS,
                        XCB_ATOM_STRING, 8, sizeof(kClass), kClass);
    const std::uint32_t hints[9] = {kHintsInput, 1};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS,
                        XCB_ATOM_WM_HINTS, 32, 9, hints);
}

void X11Platform::SetCardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                               const std::vector<std::uint32_t>& values) {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, type, 32,
                        static_cast<std::uint32_t>(values.size()), values.data());
}

// The window manager offers no resizing: smallest and largest size agree.
void X11Platform::SetFixedSize(xcb_window_t window, int width, int height, bool placed) {
    std::uint32_t hints[18] = {};
    hints[0] = kSizeMinMax | (placed ? kSizePosition : 0);
    hints[5] = hints[7] = static_cast<std::uint32_t>(std::max(width, 1));
    hints[6] = hints[8] = static_cast<std::uint32_t>(std::max(height, 1));
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
}

}  // namespace vantrel::x11
