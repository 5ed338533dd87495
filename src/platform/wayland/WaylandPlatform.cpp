#include "platform/wayland/WaylandPlatform.h"

#include <algorithm>
#include <cstdio>

#include "common/ScopeExit.h"
#include "platform/linux/Clock.h"
#include "platform/linux/VirtualKey.h"

namespace vantrel::wayland {

WaylandPlatform::WaylandPlatform(std::unique_ptr<Connection> connection,
                                 std::unique_ptr<CaptureSource> capture,
                                 OverlayRoleMaker overlayRole, bool overlayCoversOutputs,
                                 ForcedFraming forcedFraming)
    : connection_(std::move(connection)),
      capture_(std::move(capture)),
      overlayRole_(std::move(overlayRole)),
      overlayCoversOutputs_(overlayCoversOutputs),
      layout_(connection_->MakeLayout()),
      input_(std::make_unique<Input>(*connection_)),
      forcedFraming_(forcedFraming) {
    // Every wait on the compositor from here on takes the signals that end
    // the run, so none can hold one back while the compositor is silent.
    connection_->SetWaiter([this](int fd, short events, int otherFd, int timeoutMs) {
        WaitForDisplay(fd, timeoutMs, waitingForUser_ && OverlayShown(), otherFd, events);
    });
    connection_->Roundtrip();  // the seat's pointer and keyboard, and its keymap
}

WaylandPlatform::~WaylandPlatform() {
    if (!connection_) return;  // all went at the editor wait
    for (auto& entry : windows_) ReleaseWindow(*entry.second);
    connection_->SetCompanion({});
    decor_.reset();  // after its windows, before the connection
    input_.reset();
    try {
        connection_->Flush();
    } catch (const Failure&) {
        // The compositor is gone: nothing is left to tell it.
    }
}

// -- Loops ------------------------------------------------------------------------------------

void WaylandPlatform::RunEventLoop() {
    while (windows_.AnyLoaded()) WaitAndDispatch();
    // A compositor lost meanwhile ends the run as a failure: only an answer
    // shows it is still there. A connection let go for the editor wait had
    // nothing of the run left on it.
    if (connection_) connection_->Roundtrip();
}

void WaylandPlatform::DoEvents() {
    Live().Wait(0);
    HandleInput();
    PresentAll();
    if (connection_) connection_->Flush();  // input may have ended in the editor wait
}

Connection& WaylandPlatform::Live() {
    if (!connection_) {
        throw Failure(FailureNumber::InternalError,
                      "The connection to the Wayland compositor was closed for the editor wait");
    }
    return *connection_;
}

WaylandPlatform::Lettering& WaylandPlatform::Letters() {
    if (!letters_) letters_ = std::make_unique<Lettering>();
    return *letters_;
}

void WaylandPlatform::WaitAndDispatch(int mostMs) {
    PresentAll();
    int timeout = windows_.MillisecondsToNextTimer(posix::NowMs());
    if (mostMs >= 0) timeout = timeout < 0 ? mostMs : std::min(timeout, mostMs);
    waitingForUser_ = modal_.surface == nullptr;
    {
        const ScopeExit waited([this] { waitingForUser_ = false; });
        Live().Wait(timeout);
    }
    for (const auto& entry : windows_) ThrowIfOverlayLost(*entry.second);
    windows_.RunDueTimers(posix::NowMs());
    // A framed window closed by the compositor goes as if unloaded; while
    // the message is up, once it has ended.
    for (auto& entry : windows_) {
        WindowState& state = *entry.second;
        if (modal_.surface != nullptr) break;
        if (state.loaded && state.toplevel && state.toplevel->CloseAsked()) Unload(state.id);
    }
    HandleInput();
    PresentAll();
}

bool WaylandPlatform::OverlayShown() const {
    return std::any_of(windows_.begin(), windows_.end(), [](const auto& entry) {
        return entry.second->loaded && entry.second->overlay && entry.second->visible;
    });
}

// -- Input ------------------------------------------------------------------------------------

WindowState* WaylandPlatform::WindowOfSurface(wl_surface* surface, std::size_t* output) const {
    if (surface == nullptr) return nullptr;
    for (const auto& entry : windows_) {
        WindowState& state = *entry.second;
        if (!state.loaded) continue;
        for (std::size_t i = 0; i < state.surfaces.size(); ++i) {
            if (state.surfaces[i]->Surface() != surface) continue;
            if (output != nullptr) *output = state.outputOf[i];
            return &state;
        }
        if (state.toplevel && state.toplevel->Surface() == surface) return &state;
    }
    return nullptr;
}

// Queued input goes to the windows now, outside the protocol library. Of
// several motions in a row only the last counts. An event may end in the
// editor wait, which lets the input go with the display: the rest is
// dropped then.
void WaylandPlatform::HandleInput() {
    while (input_ && !input_->Queue().empty()) {
        auto& queue = input_->Queue();
        const InputEvent event = queue.front();
        queue.pop_front();
        if (event.kind == InputEvent::Kind::Motion && !queue.empty() &&
            queue.front().kind == InputEvent::Kind::Motion &&
            queue.front().surface == event.surface) {
            continue;
        }
        if (modal_.surface != nullptr) {  // the message is up: the others take nothing
            if (event.surface == modal_.surface) modal_.take(event);
            continue;
        }
        std::size_t output = 0;
        WindowState* state = WindowOfSurface(event.surface, &output);
        if (state == nullptr || !state->visible) continue;
        InputEvent placed = event;
        if (state->overlay) {
            int x = 0, y = 0;
            layout_.ToPicture(output, event.x, event.y, x, y);
            placed.x = x - state->left;
            placed.y = y - state->top;
            // A whole-output surface reaches past the window: the pointer
            // there is over no window of the program.
            if (event.kind != InputEvent::Kind::Key && !OverWindow(*state, placed)) continue;
        } else {
            Toplevel& window = *state->toplevel;
            if (event.kind == InputEvent::Kind::Press &&
                window.TakePress(event.x, event.y, connection_->seat, event.serial)) {
                continue;
            }
            const PixelRect content = window.Content();
            placed.x = static_cast<int>((event.x - content.x) * state->scale);
            placed.y = static_cast<int>((event.y - content.y) * state->scale);
        }
        DeliverToWindow(*state, placed);
    }
}

bool WaylandPlatform::OverWindow(const WindowState& state, const InputEvent& event) {
    return event.x >= 0 && event.y >= 0 && event.x < state.width && event.y < state.height;
}

void WaylandPlatform::DeliverToWindow(WindowState& state, const InputEvent& event) {
    const auto x = static_cast<float>(event.x);
    const auto y = static_cast<float>(event.y);
    switch (event.kind) {
        case InputEvent::Kind::Motion:
            if (posix::OverVisibleLabel(state.controls, x, y)) break;  // the label takes it
            state.owner->Form_MouseMove(event.held, event.shift, x, y);
            break;
        case InputEvent::Kind::Press:
            if (posix::OverVisibleLabel(state.controls, x, y)) break;
            state.owner->Form_MouseDown(event.button, event.shift, x, y);
            break;
        case InputEvent::Kind::Key: {
            const std::int16_t code = posix::VirtualKeyOfKeysym(event.keysym);
            if (code != 0) state.owner->Form_KeyDown(code, event.shift);
            break;
        }
        case InputEvent::Kind::Release:
            break;  // no window of the program binds a release
    }
}

// -- Reports ----------------------------------------------------------------------------------

}  // namespace vantrel::wayland
