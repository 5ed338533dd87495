// Windows: loading, showing, hiding, geometry, and the state of controls.
#include <malloc.h>

#include <algorithm>
#include <cmath>

#include "common/Numbers.h"
#include "platform/ApiConstants.h"
#include "platform/linux/Clock.h"
#include "platform/wayland/WaylandPlatform.h"

namespace vantrel::wayland {
namespace {

constexpr int kReleasePatienceMs = 5000;
constexpr int kOverlayConfigurePatienceMs = 3000;
// Window handles are their ids above this, so that no handle is 0 and none
// is the desktop's.
constexpr Handle kWindowHandleBase = 0x100;

int Pixels(float value) {
    return RoundToInt32(value);
}

}  // namespace

// -- Bookkeeping ---------------------------------------------------------------------------

WindowState* WaylandPlatform::ByHandle(Handle window) const {
    return windows_.Find(static_cast<WindowId>(window - kWindowHandleBase));
}

// Designs are laid out at 96 dots per inch, that is one design pixel per
// logical pixel; the window's own pixels may be finer.
int WaylandPlatform::Scaled(const WindowState& state, double designPixels) const {
    return static_cast<int>(std::lround(designPixels * state.scale));
}

// The picture's pixels are the finest the outputs have: an inch holds 96
// logical pixels, so the length unit per picture pixel shrinks with the scale.
float WaylandPlatform::TwipsPerPixel() const {
    return static_cast<float>(1440.0 / (96.0 * layout_.Scale()));
}

// -- Loading and unloading -----------------------------------------------------------------

WindowId WaylandPlatform::LoadWindow(const WindowDesign& design, WindowEvents& owner) {
    WindowState& state = windows_.Add(design, owner);
    const WindowId id = state.id;
    state.overlay = design.Border != BorderStyle::FixedToolWindow;
    state.scale = state.overlay ? layout_.Scale() : connection_->BufferScaleForWindows();
    state.width = Scaled(state, design.ClientWidth);
    state.height = Scaled(state, design.ClientHeight);
    posix::LoadControls(
        state, [&](double designPixels) { return Scaled(state, designPixels); }, posix::NowMs());
    owner.Window = id;
    owner.Form_Load();
    return id;
}

void WaylandPlatform::Unload(WindowId window) noexcept {
    WindowState* found = windows_.Any(window);
    if (found == nullptr || !found->loaded) return;  // also: all went at the editor wait
    WindowState& state = *found;
    // The press that unloads it (a right click while idle) has its release
    // still to come: the overlay goes as when hidden, so that it reaches
    // nobody beneath.
    if (state.loaded && state.overlay && state.visible) {
        try {
            HideOverlay(state);
        } catch (const Failure&) {
            // The compositor is gone: nothing is left on the screen either.
        }
    }
    ReleaseWindow(state);
    try {
        connection_->Flush();
    } catch (const Failure&) {
        // Unloading cannot fail; a lost compositor is met by the event loop.
    }
}

void WaylandPlatform::ReleaseWindow(WindowState& state) noexcept {
    if (!state.loaded) return;
    for (const auto& surface : state.surfaces) input_->Forget(surface->Surface());
    state.surfaces.clear();
    if (state.toplevel) input_->Forget(state.toplevel->Surface());
    state.toplevel.reset();
    state.loaded = false;  // from here on the window counts as unloaded
    state.visible = false;
    state.image.clear();
    state.image.shrink_to_fit();
    state.frozen.reset();
    for (ControlState& control : state.controls) {
        control.timerEnabled = false;
        control.image.clear();
        control.image.shrink_to_fit();
        control.view.reset();
    }
}

// -- Showing and hiding ----------------------------------------------------------------------

void WaylandPlatform::Show(WindowId window) {
    WindowState& state = windows_.Loaded(window);
    if (state.visible) return;
    if (state.overlay) {
        ShowOverlay(state);
    } else {
        ShowFramed(state);
    }
}

// One surface per output, each showing its part of the window's picture
// from that output's own sheet of it. It is up, and takes input, once every
// output's surface is configured. A window whose image is not the frozen
// desktop at its own place gets a picture made of its image first.
void WaylandPlatform::ShowOverlay(WindowState& state) {
    EnsureWindowImage(state);
    if (!state.frozen || state.frozenX != state.left || state.frozenY != state.top) {
        MakeImagePlain(state);
        state.frozen = std::make_shared<DesktopPicture>(PictureOf(
            layout_, {state.image.data(), state.imageWidth, state.imageHeight, state.imageWidth},
            {state.left, state.top, state.imageWidth, state.imageHeight}));
        state.frozenX = state.left;
        state.frozenY = state.top;
        state.image.clear();
        state.image.shrink_to_fit();
    }
    const DesktopPicture& picture = *state.frozen;
    const Layout& layout = picture.layout;
    for (std::size_t i = 0; i < layout.Count(); ++i) {
        // An output taken away since the capture shows nothing.
        Output* output = connection_->OutputNamed(layout.Output(i).name);
        if (output == nullptr) continue;
        const Cover cover =
            overlayCoversOutputs_
                ? layout.CoverOf(i, layout.Width(), layout.Height())
                : layout.CoverOf(i, state.left + state.width, state.top + state.height);
        if (cover.logicalWidth <= 0) continue;
        state.surfaces.push_back(std::make_unique<OverlaySurface>(
            *connection_, *output, cover, picture.sheets[i], picture.PlaceOf(i),
            PixelRect{state.frozenX, state.frozenY, state.imageWidth, state.imageHeight},
            overlayRole_));
        state.outputOf.push_back(i);
    }
    state.visible = true;
    const auto answered = [&] {
        return std::all_of(state.surfaces.begin(), state.surfaces.end(), [](const auto& surface) {
            return surface->Configured() || surface->Closed();
        });
    };
    if (!connection_->WaitUntil(answered, kOverlayConfigurePatienceMs)) {
        throw Failure(FailureNumber::InternalError,
                      "The compositor did not answer for the frozen screen");
    }
    ThrowIfOverlayLost(state);
    PresentAll();
    connection_->Flush();
}

// Every output the overlay was on has been taken away: nothing of it is left
// to see or to click, so the run cannot go on.
void WaylandPlatform::ThrowIfOverlayLost(const WindowState& state) {
    if (!state.loaded || !state.overlay || !state.visible) return;
    if (std::any_of(state.surfaces.begin(), state.surfaces.end(),
                    [](const auto& surface) { return !surface->Closed(); })) {
        return;
    }
    throw Failure(FailureNumber::InternalError,
                  "The compositor took away every output the frozen screen was on");
}

// The overlay's picture changed while it is up: its surfaces show the new one.
void WaylandPlatform::ReshowOverlay(WindowState& state) {
    for (const auto& surface : state.surfaces) input_->Forget(surface->Surface());
    state.surfaces.clear();
    state.outputOf.clear();
    ShowOverlay(state);
}

void WaylandPlatform::ShowFramed(WindowState& state) {
    state.toplevel =
        MakeToplevel(state.design.Caption, state.design.ClientWidth, state.design.ClientHeight);
    state.visible = true;
    state.toplevel->WaitUntilConfigured();
    PresentAll();
    connection_->Flush();
}

std::unique_ptr<Toplevel> WaylandPlatform::MakeToplevel(const std::string& title, int logicalWidth,
                                                        int logicalHeight) {
    return std::make_unique<Toplevel>(*connection_, title, logicalWidth, logicalHeight,
                                      connection_->BufferScaleForWindows(), ChooseFraming());
}

// Who frames the program's own windows, decided here alone: the compositor
// where it offers to (xdg-decoration), else libdecor where it is installed
// with a plugin and starts, else the program's own bar. The variable forces
// libdecor or the own bar.
Framing WaylandPlatform::ChooseFraming() {
    if (forcedFraming_ == ForcedFraming::None && connection_->decorations != nullptr) return {};
    if (forcedFraming_ != ForcedFraming::Own && StartDecor()) return {nullptr, decor_.get()};
    return {&Letters().titleBar, nullptr};
}

// libdecor on the program's connection, loaded the first time a window needs
// it; false where it is not installed, has no plugin, cannot start, or has
// failed since. Forced, a libdecor that cannot start is a failure.
bool WaylandPlatform::StartDecor() {
    if (!decorTried_) {
        decorTried_ = true;
        const bool forced = forcedFraming_ == ForcedFraming::Libdecor;
        if (forced || Decor::Installed()) {
            try {
                decor_ = std::make_unique<Decor>(connection_->Display());
            } catch (const Failure&) {
                if (forced) throw;
            }
        }
        if (decor_) {
            Decor* decor = decor_.get();
            connection_->SetCompanion({decor->Fd(), [decor](bool readable) {
                                           if (readable) decor->Dispatch();
                                           decor->ThrowIfFailed();
                                       }});
        }
    }
    return decor_ && !decor_->Failed();
}

void WaylandPlatform::ShowModal(WindowId window) {
    Show(window);
    while (IsLoaded(window) && windows_.Loaded(window).visible) WaitAndDispatch();
}

void WaylandPlatform::Hide(WindowId window) {
    WindowState& state = windows_.Loaded(window);
    if (!state.visible) return;
    if (state.overlay) {
        HideOverlay(state);
    } else {
        input_->Forget(state.toplevel->Surface());
        state.toplevel.reset();
        // The compositor has taken it off before anything else is asked of it
        // (the screen's next frame is copied without it).
        connection_->Roundtrip();
    }
    state.visible = false;
}

// The overlay goes from the screen at once. While a button is still down
// (the press that ended the selection), a clear surface stays in its place,
// without the keyboard, until the button comes up: the compositor sends a
// release to the surface that had the press, so it reaches nobody beneath.
// Gone with the button still down, the release would go to the window under
// the pointer.
void WaylandPlatform::HideOverlay(WindowState& state) {
    if (input_->ButtonsHeld()) {
        for (const auto& surface : state.surfaces) surface->ShowTransparent();
        connection_->WaitUntil([this] { return !input_->ButtonsHeld(); }, kReleasePatienceMs);
        input_->Queue().clear();  // what came meanwhile was meant for nobody
    }
    for (const auto& surface : state.surfaces) input_->Forget(surface->Surface());
    state.surfaces.clear();
    state.outputOf.clear();
    connection_->Flush();
    // Nothing is shown from the window's picture any more: its memory goes
    // back before the editor starts.
    state.image.clear();
    state.image.shrink_to_fit();
    state.frozen.reset();
    state.imageWidth = state.imageHeight = 0;
    for (ControlState& control : state.controls) {
        control.image.clear();
        control.image.shrink_to_fit();
        control.view.reset();
    }
}

// Nothing is shown after the editor has started, and it may run for hours:
// once the compositor has taken the overlay off, every window and buffer
// goes, with the fonts, the decorations' library and the input, and the
// connection is closed, since one left unread while its buffer fills up
// may be dropped by the compositor. The windows' bookkeeping stays, every
// one unloaded.
void WaylandPlatform::ReleaseDisplay() {
    if (!connection_) return;
    try {
        connection_->Roundtrip();
    } catch (const Failure&) {
        // The compositor is gone, and what it showed of ours with it.
    }
    for (auto& entry : windows_) ReleaseWindow(*entry.second);
    desktop_.reset();
    letters_.reset();
    connection_->SetCompanion({});
    decor_.reset();  // after its windows, before the connection
    input_.reset();
    capture_.reset();
    connection_.reset();
    // Freed blocks of a screen's size stay with the allocator for reuse;
    // nothing will reuse them.
    malloc_trim(0);
}

bool WaylandPlatform::SetWindowPos(Handle window, Handle insertAfter, int x, int y, int cx, int cy,
                                   std::uint32_t flags) {
    (void)insertAfter;  // an overlay surface lies above everything already
    WindowState* state = ByHandle(window);
    if (state == nullptr) return false;
    if ((flags & api::PosNoMove) == 0) {
        state->left = x;
        state->top = y;
    }
    if ((flags & api::PosNoSize) == 0) {
        state->width = cx;
        state->height = cy;
    }
    if ((flags & api::PosShowWindow) != 0 && !state->visible) Show(state->id);
    return true;
}

// -- Geometry --------------------------------------------------------------------------------

void WaylandPlatform::SetWindowWidth(WindowId window, float units) {
    windows_.Loaded(window).width = std::max(Pixels(units / TwipsPerPixel()), 0);
}

void WaylandPlatform::SetWindowHeight(WindowId window, float units) {
    windows_.Loaded(window).height = std::max(Pixels(units / TwipsPerPixel()), 0);
}

void WaylandPlatform::SetWindowTop(WindowId window, float units) {
    windows_.Loaded(window).top = Pixels(units / TwipsPerPixel());
}

void WaylandPlatform::SetWindowLeft(WindowId window, float units) {
    windows_.Loaded(window).left = Pixels(units / TwipsPerPixel());
}

float WaylandPlatform::ScaleWidth(WindowId window) {
    return static_cast<float>(windows_.Loaded(window).width);
}

float WaylandPlatform::ScaleHeight(WindowId window) {
    return static_cast<float>(windows_.Loaded(window).height);
}

Handle WaylandPlatform::hWnd(WindowId window) {
    return kWindowHandleBase + windows_.Loaded(window).id;
}

float WaylandPlatform::ScreenWidth() {
    return static_cast<float>(layout_.Width()) * TwipsPerPixel();
}

float WaylandPlatform::ScreenHeight() {
    return static_cast<float>(layout_.Height()) * TwipsPerPixel();
}

}  // namespace vantrel::wayland
