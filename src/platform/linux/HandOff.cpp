#include "platform/linux/HandOff.h"

#include <dirent.h>
#include <limits.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/linux/Clock.h"

namespace vantrel::posix {
namespace {

// Closes and closings can merge in the kernel's queue, so they are never
// counted: each one only makes the holders be looked up again. This bound
// covers anything that could hold the file without the queue noticing.
constexpr int kLookAgainMs = 1000;
// A bound on the descriptors kept for instances; more processes of one
// program than this are not a single-instance editor.
constexpr std::size_t kMostInstances = 64;

using Directory = std::unique_ptr<DIR, int (*)(DIR*)>;

Directory OpenDirectory(const std::string& path) {
    return {opendir(path.c_str()), closedir};
}

bool IsNumber(const char* name) {
    return name[0] != '\0' && std::all_of(name, name + std::strlen(name), [](char c) {
               return std::isdigit(static_cast<unsigned char>(c)) != 0;
           });
}

bool OwnedByThisUser(const std::string& processFolder) {
    struct stat info {};
    return stat(processFolder.c_str(), &info) == 0 && info.st_uid == geteuid();
}

// Calls visit(pid, its /proc folder) for each process of this user but this
// one, until it returns false. Processes of other users are passed over
// before anything of theirs is read.
template <typename Visit>
void ForEachProcessOfThisUser(Visit visit) {
    const Directory processes = OpenDirectory("/proc");
    if (!processes) return;
    const pid_t self = getpid();
    while (const dirent* entry = readdir(processes.get())) {
        if (!IsNumber(entry->d_name)) continue;
        const auto pid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
        const std::string folder = std::string("/proc/") + entry->d_name;
        if (pid != self && OwnedByThisUser(folder) && !visit(pid, folder)) return;
    }
}

bool HasOpen(const std::string& processFolder, const std::string& path) {
    const std::string folder = processFolder + "/fd";
    const Directory fds = OpenDirectory(folder);
    if (!fds) return false;  // gone meanwhile, or not ours to look into
    char target[PATH_MAX];
    while (const dirent* entry = readdir(fds.get())) {
        if (!IsNumber(entry->d_name)) continue;
        const std::string link = folder + "/" + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof(target));
        if (length > 0 && static_cast<std::size_t>(length) == path.size() &&
            path.compare(0, path.size(), target, static_cast<std::size_t>(length)) == 0) {
            return true;
        }
    }
    return false;
}

// Whether the process runs that very file (a link to it counts the same).
bool Runs(const std::string& processFolder, const FileIdentity& program) {
    struct stat info {};
    return stat((processFolder + "/exe").c_str(), &info) == 0 && info.st_dev == program.device &&
           info.st_ino == program.inode;
}

std::optional<FileIdentity> IdentityOf(const std::string& program) {
    struct stat info {};
    if (program.empty() || stat(program.c_str(), &info) != 0) return std::nullopt;
    return FileIdentity{info.st_dev, info.st_ino};
}

std::string CanonicalPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string canonical = resolved;
    std::free(resolved);
    return canonical;
}

}  // namespace

bool HeldOpenByAnotherProcess(const std::string& path) {
    bool held = false;
    ForEachProcessOfThisUser([&](pid_t, const std::string& folder) {
        held = HasOpen(folder, path);
        return !held;
    });
    return held;
}

std::unique_ptr<HandOff> HandOff::Watch(const std::string& document, const std::string& program,
                                        Limits limits) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    if (inotify_add_watch(fd, document.c_str(),
                          IN_OPEN | IN_CLOSE | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<HandOff>(
        new HandOff(fd, CanonicalPath(document), IdentityOf(program), limits));
}

HandOff::~HandOff() {
    for (const auto& instance : instances_) close(instance.second);
    close(fd_);
}

void HandOff::Drain() {
    alignas(inotify_event) char buffer[4096];
    bool openedNow = false;
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof(buffer));
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A full queue lost events: an opening among them is likely, and
            // whether the file is still held is looked up either way.
            if ((event->mask & (IN_OPEN | IN_Q_OVERFLOW)) != 0) openedNow = true;
            if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) gone_ = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    if (!openedNow) return;
    opened_ = true;
    // The opener may be an instance that is only now starting (activated over
    // D-Bus): each opening is a moment when the one that took the file runs.
    NoteInstances();
}

void HandOff::NoteInstances() {
    if (!program_) return;
    ForEachProcessOfThisUser([this](pid_t pid, const std::string& folder) {
        if (instances_.size() >= kMostInstances) return false;
        if (instances_.count(pid) != 0 || !Runs(folder, *program_)) return true;
        const int pidfd = OpenPidFd(pid);
        if (pidfd >= 0) instances_.emplace(pid, pidfd);
        return true;
    });
}

void HandOff::ForgetEndedInstances() {
    for (auto it = instances_.begin(); it != instances_.end();) {
        pollfd ended{it->second, POLLIN, 0};
        if (poll(&ended, 1, 0) > 0) {
            close(it->second);
            it = instances_.erase(it);
        } else {
            ++it;
        }
    }
}

bool HandOff::StillTaken() {
    return !instances_.empty() || HeldOpenByAnotherProcess(path_);
}

// How long to sleep when nothing happens: instances and the file's events
// wake the wait themselves; a holder without an instance is looked up again.
std::int64_t HandOff::NextLook(std::int64_t now, std::int64_t firstOpenBy,
                               std::int64_t latest) const {
    if (!opened_) return firstOpenBy - now;
    if (!instances_.empty()) return latest - now;
    return std::min<std::int64_t>(kLookAgainMs, latest - now);
}

bool HandOff::Wait(int interruptFd) {
    const std::int64_t start = NowMs();
    const std::int64_t firstOpenBy = start + limits_.firstOpenMs;
    const std::int64_t latest = start + limits_.longestMs;
    NoteInstances();  // the started process has ended: what it handed to runs now
    for (;;) {
        Drain();
        ForgetEndedInstances();
        if (gone_) return true;
        const std::int64_t now = NowMs();
        if (!opened_ ? now >= firstOpenBy : now >= latest || !StillTaken()) return true;
        std::vector<pollfd> ready{{fd_, POLLIN, 0}, {interruptFd, POLLIN, 0}};
        for (const auto& instance : instances_) ready.push_back({instance.second, POLLIN, 0});
        const auto timeout =
            std::clamp<std::int64_t>(NextLook(now, firstOpenBy, latest), 0, INT_MAX);
        if (poll(ready.data(), ready.size(), static_cast<int>(timeout)) < 0 && errno != EINTR)
            return true;
        if ((ready[1].revents & POLLIN) != 0) return false;
    }
}

int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    errno = ENOSYS;
    return -1;
#endif
}

std::string EditorProgramOf(const std::vector<std::string>& commandLine) {
    if (commandLine.empty() || commandLine.front().empty()) return {};
    const bool onlyOptionsAndCodes =
        std::all_of(commandLine.begin() + 1, commandLine.end(), [](const std::string& word) {
            return !word.empty() && (word.front() == '-' || word.front() == '%');
        });
    return onlyOptionsAndCodes ? commandLine.front() : std::string();
}

}  // namespace vantrel::posix
