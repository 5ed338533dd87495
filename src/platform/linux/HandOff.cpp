#include "platform/linux/HandOff.h"

#include <dirent.h>
#include <limits.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/linux/Clock.h"

namespace vantrel::posix {
namespace {

// Closes and closings can merge in the kernel's queue, so they are never
// counted: each one only makes the holders be looked up again. This bound
// covers anything that could hold the file without the queue noticing.
constexpr int kLookAgainMs = 1000;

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

std::string CanonicalPath(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string canonical = resolved;
    std::free(resolved);
    return canonical;
}

}  // namespace

bool HeldOpenByAnotherProcess(const std::string& path) {
    const Directory processes = OpenDirectory("/proc");
    if (!processes) return false;
    const std::string self = std::to_string(getpid());
    while (const dirent* entry = readdir(processes.get())) {
        if (!IsNumber(entry->d_name) || entry->d_name == self) continue;
        const std::string folder = std::string("/proc/") + entry->d_name;
        if (OwnedByThisUser(folder) && HasOpen(folder, path)) return true;
    }
    return false;
}

std::unique_ptr<HandOff> HandOff::Watch(const std::string& document) {
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return nullptr;
    if (inotify_add_watch(fd, document.c_str(),
                          IN_OPEN | IN_CLOSE | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<HandOff>(new HandOff(fd, CanonicalPath(document)));
}

HandOff::~HandOff() {
    close(fd_);
}

void HandOff::Drain() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd_, buffer, sizeof(buffer));
        if (got <= 0) return;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // A full queue lost events: an opening among them is likely, and
            // whether the file is still held is looked up either way.
            if ((event->mask & (IN_OPEN | IN_Q_OVERFLOW)) != 0) opened_ = true;
            if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) gone_ = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

bool HandOff::Wait(int interruptFd) {
    const std::int64_t firstOpenBy = NowMs() + std::int64_t{kFirstOpenSeconds} * 1000;
    const std::int64_t latest = NowMs() + std::int64_t{kLongestHours} * 3600 * 1000;
    for (;;) {
        Drain();
        if (gone_) return true;
        const std::int64_t now = NowMs();
        std::int64_t timeout = 0;
        if (opened_) {
            if (now >= latest || !HeldOpenByAnotherProcess(path_)) return true;
            timeout = std::min<std::int64_t>(kLookAgainMs, latest - now);
        } else {
            if (now >= firstOpenBy) return true;
            timeout = firstOpenBy - now;
        }
        pollfd ready[2] = {{fd_, POLLIN, 0}, {interruptFd, POLLIN, 0}};
        if (poll(ready, 2, static_cast<int>(timeout)) < 0 && errno != EINTR) return true;
        if ((ready[1].revents & POLLIN) != 0) return false;
    }
}

}  // namespace vantrel::posix
