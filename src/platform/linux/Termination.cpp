#include "platform/linux/Termination.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace vantrel::posix {

sigset_t Termination::Signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

Termination::~Termination() {
    if (fd_ >= 0) close(fd_);
}

void Termination::Arm() {
    if (fd_ >= 0) return;
    const sigset_t set = Signals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    fd_ = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    // Held signals nobody could take would make the program deaf to them.
    if (fd_ < 0) pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

int Termination::Take() {
    if (fd_ < 0) return 0;
    signalfd_siginfo info{};
    ssize_t got = 0;
    while ((got = read(fd_, &info, sizeof(info))) < 0 && errno == EINTR) {
    }
    return got == static_cast<ssize_t>(sizeof(info)) ? static_cast<int>(info.ssi_signo) : 0;
}

// Called between fork and exec: only async-signal-safe calls.
void Termination::ReleaseInChild() noexcept {
    const sigset_t set = Signals();
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

SignalsHeld::SignalsHeld() {
    const sigset_t set = Termination::Signals();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace vantrel::posix
