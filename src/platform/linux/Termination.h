#pragma once

#include <signal.h>

namespace vantrel::posix {

// SIGTERM, SIGINT and SIGHUP (log-out, Ctrl+C, kill) while the program has
// files of its own on disk. Once armed, the three are held back from their
// default action and wait on a descriptor, so the program's waits can take
// them beside what they wait for and clean up before ending.
class Termination {
  public:
    Termination() = default;
    ~Termination();
    Termination(const Termination&) = delete;
    Termination& operator=(const Termination&) = delete;

    // Holds the signals back from now on; only the first call does anything.
    void Arm();
    // Readable when one of them has come; -1 before Arm.
    int Fd() const { return fd_; }
    // The signal that came, or 0 when none is waiting.
    int Take();

    // The three signals as a set.
    static sigset_t Signals();
    // For a started program: the signals back to their normal state.
    static void ReleaseInChild() noexcept;

  private:
    int fd_ = -1;
};

// Holds the three signals back in this thread for a scope, so that threads a
// library starts meanwhile never take them: a signal meant for the process
// then always reaches the thread that waits for it.
class SignalsHeld {
  public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

  private:
    sigset_t previous_;
};

}  // namespace vantrel::posix
