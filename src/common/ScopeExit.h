#pragma once

#include <utility>

namespace vantrel {

// Runs its action when the scope ends, by return or by a Failure, so a state
// set for the length of a call never outlives it.
template <typename Action>
class ScopeExit {
  public:
    explicit ScopeExit(Action action) : action_(std::move(action)) {}
    ~ScopeExit() { action_(); }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

  private:
    Action action_;
};

}  // namespace vantrel
