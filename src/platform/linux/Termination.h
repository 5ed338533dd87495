#pragma once

#include <signal.h>

namespace vantrel::posix {

// SIGTERM, SIGINT and SIGHUP (log-out, Ctrl+C, kill) while the program has
// files of its own on disk. Once armed, the three are held back from their
// default action and wait on a descriptor, so the program's waits can take
// them beside what they wait for and clean up before ending. A thread that
// does not hold them back (one a library started while they were let
// through) passes one on to the descriptor, holding them back from then on.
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

// The scope in which a program is started, so that it gets the signals as a
// program normally does: the three are let through to this thread, since a
// program started with them blocked could not be stopped by them (one that
// comes meanwhile still reaches the descriptor), and SIGPIPE, which a library
// may have this process ignore (GIO does), has its default action.
class SignalsLetThrough {
  public:
    SignalsLetThrough();
    ~SignalsLetThrough();
    SignalsLetThrough(const SignalsLetThrough&) = delete;
    SignalsLetThrough& operator=(const SignalsLetThrough&) = delete;

  private:
    sigset_t previousMask_;
    struct sigaction previousPipe_;
};

}  // namespace vantrel::posix
