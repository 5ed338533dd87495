// The editor: GIO's default application, the child process and the wait.
#include "platform/linux/Editor.h"

#include <dlfcn.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "common/Failure.h"
#include "platform/linux/Clock.h"

namespace vantrel::posix {

struct GioLibrary {
    decltype(&::g_app_info_get_default_for_type) GetDefaultForType = nullptr;
    decltype(&::g_app_info_get_id) GetId = nullptr;
    decltype(&::g_desktop_app_info_new) DesktopAppInfoNew = nullptr;
    decltype(&::g_desktop_app_info_launch_uris_as_manager) LaunchAsManager = nullptr;
    decltype(&::g_filename_to_uri) FilenameToUri = nullptr;
    decltype(&::g_object_unref) ObjectUnref = nullptr;
    decltype(&::g_error_free) ErrorFree = nullptr;
    decltype(&::g_free) Free = nullptr;
};

// Opens, closes and the end of the watched file, read from inotify.
struct Editor::Watch {
    int fd = -1;
    int opens = 0;
    int closes = 0;
    bool gone = false;

    ~Watch() {
        if (fd >= 0) close(fd);
    }
    bool OpenedAndClosed() const { return opens > 0 && closes >= opens; }
    void Drain() {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = read(fd, buffer, sizeof(buffer));
            if (got <= 0) return;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if ((event->mask & IN_OPEN) != 0) ++opens;
                if ((event->mask & IN_CLOSE) != 0) ++closes;
                if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) != 0) gone = true;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }
};

namespace {

constexpr const char* kGioLibrary = "libgio-2.0.so.0";
constexpr std::uint32_t kWaitFailed = 0xFFFFFFFF;
constexpr std::uint32_t kInfinite = 0xFFFFFFFF;
constexpr std::uint32_t kWaitTimeout = 0x102;

[[noreturn]] void ThrowCannotStart(const std::string& why) {
    throw Failure(FailureNumber::FileNotFound, "File not found: " + why);
}

template <typename Function>
bool Bind(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

std::unique_ptr<GioLibrary> LoadGio() {
    void* library = dlopen(kGioLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return nullptr;
    auto api = std::make_unique<GioLibrary>();
    const bool complete =
        Bind(library, "g_app_info_get_default_for_type", api->GetDefaultForType) &&
        Bind(library, "g_app_info_get_id", api->GetId) &&
        Bind(library, "g_desktop_app_info_new", api->DesktopAppInfoNew) &&
        Bind(library, "g_desktop_app_info_launch_uris_as_manager", api->LaunchAsManager) &&
        Bind(library, "g_filename_to_uri", api->FilenameToUri) &&
        Bind(library, "g_object_unref", api->ObjectUnref) &&
        Bind(library, "g_error_free", api->ErrorFree) && Bind(library, "g_free", api->Free);
    // GIO stays loaded: it may have started threads of its own.
    return complete ? std::move(api) : nullptr;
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

void NotePid(GDesktopAppInfo*, GPid pid, gpointer started) {
    *static_cast<pid_t*>(started) = pid;
}

}  // namespace

Editor::Editor() = default;
Editor::~Editor() {
    for (auto& entry : processes_) {
        if (entry.second.pidfd >= 0) close(entry.second.pidfd);
    }
}

GioLibrary& Editor::Gio() {
    if (!gio_) gio_ = LoadGio();
    if (!gio_) ThrowCannotStart("GIO (libgio-2.0.so.0) cannot be loaded");
    return *gio_;
}

std::string Editor::DefaultFor(const std::string& mimeType) {
    GioLibrary* api = nullptr;
    try {
        api = &Gio();
    } catch (const Failure&) {
        return {};  // no look-up: the start fails and says so
    }
    GAppInfo* app = api->GetDefaultForType(mimeType.c_str(), FALSE);
    if (app == nullptr) return {};
    const char* id = api->GetId(app);
    std::string found = id != nullptr ? id : "";
    api->ObjectUnref(app);
    return found;
}

pid_t Editor::Start(const std::string& desktopId, const std::string& document) {
    if (desktopId.empty()) ThrowCannotStart("no application is set for image/bmp");
    GioLibrary& api = Gio();
    GDesktopAppInfo* app = api.DesktopAppInfoNew(desktopId.c_str());
    if (app == nullptr) ThrowCannotStart("no desktop entry " + desktopId);
    gchar* uri = api.FilenameToUri(document.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        api.ObjectUnref(app);
        ThrowCannotStart(document + " is no absolute path");
    }
    GList file{uri, nullptr, nullptr};
    WatchDocument(document);  // before the start, so no opening goes unseen
    pid_t started = 0;
    GError* error = nullptr;
    const gboolean ok = api.LaunchAsManager(app, &file, nullptr, G_SPAWN_DO_NOT_REAP_CHILD, nullptr,
                                            nullptr, NotePid, &started, &error);
    api.Free(uri);
    api.ObjectUnref(app);
    if (!ok) {
        const std::string why = error != nullptr ? error->message : desktopId;
        if (error != nullptr) api.ErrorFree(error);
        watch_.reset();
        ThrowCannotStart(why);
    }
    return started;
}

void Editor::WatchDocument(const std::string& document) {
    auto watch = std::make_unique<Watch>();
    watch->fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch->fd < 0 ||
        inotify_add_watch(watch->fd, document.c_str(),
                          IN_OPEN | IN_CLOSE | IN_DELETE_SELF | IN_MOVE_SELF) < 0) {
        watch_.reset();  // no watch: the wait is the process's alone
        return;
    }
    watch_ = std::move(watch);
}

Handle Editor::Open(pid_t pid) {
    if (pid <= 0) return 0;
    const int pidfd = OpenPidFd(pid);
    const Handle handle = nextHandle_++;
    processes_[handle] = {pid, pidfd};
    return handle;
}

std::uint32_t Editor::Wait(Handle handle, std::uint32_t milliseconds) {
    const auto found = processes_.find(handle);
    if (found == processes_.end()) {
        WaitForHandOff();  // no process of ours: only the hand-off is left to wait for
        return kWaitFailed;
    }
    Process& process = found->second;
    if (process.pidfd >= 0 && milliseconds != kInfinite) {
        pollfd ended{process.pidfd, POLLIN, 0};
        int ready = 0;
        while ((ready = poll(&ended, 1, static_cast<int>(milliseconds))) < 0 && errno == EINTR) {
        }
        if (ready == 0) return kWaitTimeout;
    }
    // Our own child: reaping it is the wait.
    while (waitpid(process.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    WaitForHandOff();
    return 0;
}

void Editor::WaitForHandOff() {
    if (!watch_) return;
    Watch& watch = *watch_;
    const std::int64_t deadline = NowMs() + kFirstOpenSeconds * 1000;
    for (;;) {
        watch.Drain();
        if (watch.gone || watch.OpenedAndClosed()) break;
        int timeout = -1;  // once opened, as long as it stays open
        if (watch.opens == 0) {
            const std::int64_t left = deadline - NowMs();
            if (left <= 0) break;
            timeout = static_cast<int>(left);
        }
        pollfd ready{watch.fd, POLLIN, 0};
        if (poll(&ready, 1, timeout) < 0 && errno != EINTR) break;
    }
    watch_.reset();
}

bool Editor::Close(Handle handle) {
    const auto found = processes_.find(handle);
    if (found == processes_.end()) return false;
    if (found->second.pidfd >= 0) close(found->second.pidfd);
    processes_.erase(found);
    return true;
}

}  // namespace vantrel::posix
