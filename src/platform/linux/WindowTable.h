// The loaded windows as both Linux display backends keep them: the part of a
// window's state that does not depend on the display, found by the ids the
// core holds, and the timers that run on them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "common/Failure.h"
#include "platform/Platform.h"
#include "platform/linux/ControlModel.h"

namespace vantrel::posix {

[[noreturn]] inline void ThrowInvalidCall() {
    throw Failure(FailureNumber::InvalidProcedureCall, "Invalid procedure call or argument");
}

// What every backend's window state starts with. A backend derives its own
// from it and tells whether the window is still loaded (`Loaded()`).
template <class Control>
struct WindowModel {
    WindowId id = 0;
    WindowEvents* owner = nullptr;
    WindowDesign design;
    bool visible = false;
    std::vector<Control> controls;
};

// Fills a new window's controls from its design, each length taken through
// `scaled` into the window's pixels; timers enabled by design start running.
template <class State, class Scale>
void LoadControls(State& state, const Scale& scaled, std::int64_t nowMs) {
    for (const ControlDesign& design : state.design.Controls) {
        auto& control = state.controls.emplace_back();
        static_cast<ControlModel&>(control) = LoadedControl(
            design, static_cast<float>(scaled(design.Left)), static_cast<float>(scaled(design.Top)),
            static_cast<float>(scaled(design.Width)), static_cast<float>(scaled(design.Height)));
        if (design.Kind == ControlKind::Timer && design.Enabled) {
            SetTimerEnabled(control, true, nowMs);
        }
    }
}

template <class State>
class WindowTable {
  public:
    using ControlState = typename decltype(State::controls)::value_type;
    using Entries = std::map<WindowId, std::unique_ptr<State>>;

    // A new window's state under a new id; the window counts as loaded from here.
    State& Add(const WindowDesign& design, WindowEvents& owner) {
        auto created = std::make_unique<State>();
        created->id = nextId_++;
        created->owner = &owner;
        created->design = design;
        State& state = *created;
        entries_[state.id] = std::move(created);
        return state;
    }

    // The state of a window, unloaded or not; null for an id never given.
    State* Any(WindowId window) const {
        const auto found = entries_.find(window);
        return found == entries_.end() ? nullptr : found->second.get();
    }
    State* Find(WindowId window) const {
        State* state = Any(window);
        return state != nullptr && state->Loaded() ? state : nullptr;
    }
    bool IsLoaded(WindowId window) const { return Find(window) != nullptr; }
    State& Loaded(WindowId window) const {
        State* state = Find(window);
        if (state == nullptr) ThrowInvalidCall();
        return *state;
    }
    bool AnyLoaded() const {
        return std::any_of(entries_.begin(), entries_.end(),
                           [](const auto& entry) { return entry.second->Loaded(); });
    }

    ControlState& Control(ControlId control) const {
        State& state = Loaded(control.Window);
        if (control.Slot < 0 || static_cast<std::size_t>(control.Slot) >= state.controls.size()) {
            ThrowInvalidCall();
        }
        return state.controls[static_cast<std::size_t>(control.Slot)];
    }
    ControlState& ControlOfKind(ControlId control, ControlKind kind) const {
        ControlState& found = Control(control);
        if (found.design.Kind != kind) ThrowInvalidCall();
        return found;
    }

    // Milliseconds until the next tick of a running timer; -1: none runs.
    int MillisecondsToNextTimer(std::int64_t nowMs) const {
        std::optional<std::int64_t> next;
        for (const auto& entry : entries_) {
            if (!entry.second->Loaded()) continue;
            for (const ControlState& control : entry.second->controls) {
                if (control.timerEnabled && (!next || control.nextTickMs < *next)) {
                    next = control.nextTickMs;
                }
            }
        }
        if (!next) return -1;
        return static_cast<int>(std::max<std::int64_t>(*next - nowMs, 0));
    }

    // Ticks every timer that is due, each at most once.
    void RunDueTimers(std::int64_t nowMs) {
        std::vector<ControlId> due;
        for (const auto& entry : entries_) {
            if (!entry.second->Loaded()) continue;
            const auto& controls = entry.second->controls;
            for (std::size_t slot = 0; slot < controls.size(); ++slot) {
                if (controls[slot].timerEnabled && controls[slot].nextTickMs <= nowMs) {
                    due.push_back({entry.first, static_cast<int>(slot)});
                }
            }
        }
        // A tick may unload its window or stop other timers: each is checked again.
        for (const ControlId& timer : due) {
            if (!IsLoaded(timer.Window)) continue;
            ControlState& control = Control(timer);
            if (!control.timerEnabled) continue;
            control.nextTickMs = nowMs + control.design.IntervalMs;
            Loaded(timer.Window).owner->Timer(timer.Slot);
        }
    }

    typename Entries::const_iterator begin() const { return entries_.begin(); }
    typename Entries::const_iterator end() const { return entries_.end(); }

  private:
    WindowId nextId_ = 1;
    Entries entries_;
};

}  // namespace vantrel::posix
