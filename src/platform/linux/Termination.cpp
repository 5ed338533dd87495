#include "platform/linux/Termination.h"

#include <pthread.h>
#include <sys/signalfd.h>
#include <ucontext.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace vantrel::posix {
namespace {

// Runs only in a thread that lets the signal through. It stays blocked
// there once this returns, and is sent again: then it waits, blocked
// everywhere, for the descriptor.
void HoldBackAgain(int signal, siginfo_t*, void* context) {
    sigaddset(&static_cast<ucontext_t*>(context)->uc_sigmask, signal);
    kill(getpid(), signal);
}

// Not for one the program was started with ignored: it stays ignored.
void PassOnToDescriptor(int signal) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if (current.sa_handler == SIG_IGN) return;
    struct sigaction holdBack {};
    holdBack.sa_sigaction = HoldBackAgain;
    holdBack.sa_flags = SA_SIGINFO | SA_RESTART;
    sigfillset(&holdBack.sa_mask);
    sigaction(signal, &holdBack, nullptr);
}

}  // namespace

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
    if (fd_ < 0) {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) PassOnToDescriptor(signal);
}

int Termination::Take() {
    if (fd_ < 0) return 0;
    signalfd_siginfo info{};
    ssize_t got = 0;
    while ((got = read(fd_, &info, sizeof(info))) < 0 && errno == EINTR) {
    }
    return got == static_cast<ssize_t>(sizeof(info)) ? static_cast<int>(info.ssi_signo) : 0;
}

SignalsHeld::SignalsHeld() {
    const sigset_t set = Termination::Signals();
    pthread_sigmask(SIG_BLOCK, &set, &previous_);
}

SignalsHeld::~SignalsHeld() {
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

SignalsLetThrough::SignalsLetThrough() {
    // Only GIO writes in the scope, and its sockets never raise SIGPIPE.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigaction(SIGPIPE, &byDefault, &previousPipe_);
    const sigset_t set = Termination::Signals();
    pthread_sigmask(SIG_UNBLOCK, &set, &previousMask_);
}

SignalsLetThrough::~SignalsLetThrough() {
    pthread_sigmask(SIG_SETMASK, &previousMask_, nullptr);
    sigaction(SIGPIPE, &previousPipe_, nullptr);
}

}  // namespace vantrel::posix
