// The editor: GIO's default application, the child process and the wait.
#include "platform/linux/Editor.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/Failure.h"
#include "platform/linux/Gio.h"
#include "platform/linux/Termination.h"

namespace vantrel::posix {

namespace {

constexpr std::uint32_t kWaitFailed = 0xFFFFFFFF;
constexpr std::uint32_t kInfinite = 0xFFFFFFFF;
constexpr std::uint32_t kWaitTimeout = 0x102;
constexpr const char* kBusVariable = "DBUS_SESSION_BUS_ADDRESS";
// GDBus's address for "there is no bus": every connection fails at once.
constexpr const char* kNoBus = "disabled:";

bool IsSocket(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// A session bus is named, or listens at its usual place in the runtime folder.
bool SessionBusAround() {
    const char* named = std::getenv(kBusVariable);
    if (named != nullptr && *named != '\0') return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime != nullptr && *runtime != '\0' && IsSocket(std::string(runtime) + "/bus");
}

// The file the editor's own process runs, "" when its entry starts it
// through a wrapper or it cannot be found.
std::string EditorExecutable(const GioLibrary& api, GDesktopAppInfo* app) {
    const char* commandLine = api.GetCommandline(reinterpret_cast<GAppInfo*>(app));
    gchar** words = nullptr;
    if (commandLine == nullptr || !api.ShellParseArgv(commandLine, nullptr, &words, nullptr))
        return {};
    std::vector<std::string> parsed;
    for (gchar** word = words; *word != nullptr; ++word) parsed.emplace_back(*word);
    api.Strfreev(words);
    const std::string program = EditorProgramOf(parsed);
    if (program.empty()) return {};
    gchar* found = api.FindProgramInPath(program.c_str());
    if (found == nullptr) return {};
    std::string path = found;
    api.Free(found);
    return path;
}

void NotePid(GDesktopAppInfo*, GPid pid, gpointer started) {
    *static_cast<pid_t*>(started) = pid;
}

// Every descriptor of this process from 3 on closes when the editor is
// executed, inherited ones too, so GIO need not close them in a copy of this
// process: it then starts the editor without copying the process (vfork),
// which saves milliseconds. False where the kernel cannot do it.
bool CloseAllOnExec() {
    return close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0;
}

int PollTimeout(std::uint32_t milliseconds) {
    return milliseconds == kInfinite || milliseconds > INT_MAX ? -1
                                                               : static_cast<int>(milliseconds);
}

}  // namespace

Editor::Editor() = default;
Editor::~Editor() {
    for (auto& entry : processes_) {
        if (entry.second.pidfd >= 0) close(entry.second.pidfd);
    }
}

const GioLibrary* Editor::Gio() {
    if (gio_ == nullptr && gioMissing_.empty()) {
        // Without a session bus GIO would try to start one (dbus-launch) to
        // announce the editor's start, at the moment the user waits for the
        // editor: a fork and a search of PATH at best, a bus daemon left
        // running at worst. The editor still gets the environment as it was.
        // Set before GIO is loaded, while no other thread could read it.
        if (!SessionBusAround()) busHidden_ = setenv(kBusVariable, kNoBus, 1) == 0;
        const SignalsHeld held;  // threads GIO starts never take them
        gio_ = LoadGio(gioMissing_);
    }
    return gio_;
}

void Editor::CannotStart(const std::string& why) {
    std::fprintf(stderr, "vantrel: the bitmap editor cannot be started: %s\n", why.c_str());
    std::fflush(stderr);
    throw Failure(FailureNumber::FileNotFound, "File not found: " + why);
}

std::string Editor::DefaultFor(const std::string& mimeType) {
    const GioLibrary* api = Gio();
    if (api == nullptr) return {};  // no look-up: the start fails and says why
    const SignalsHeld held;
    GAppInfo* app = api->GetDefaultForType(mimeType.c_str(), FALSE);
    if (app == nullptr) return {};
    const char* id = api->GetId(app);
    std::string found = id != nullptr ? id : "";
    api->ObjectUnref(app);
    return found;
}

pid_t Editor::Start(const std::string& desktopId, const std::string& document) {
    const GioLibrary* api = Gio();
    if (api == nullptr) CannotStart(gioMissing_);
    if (desktopId.empty()) CannotStart("no application is set for image/bmp");
    const SignalsHeld held;
    GDesktopAppInfo* app = api->DesktopAppInfoNew(desktopId.c_str());
    if (app == nullptr) CannotStart("no desktop entry " + desktopId);
    gchar* uri = api->FilenameToUri(document.c_str(), nullptr, nullptr);
    if (uri == nullptr) {
        api->ObjectUnref(app);
        CannotStart(document + " is no absolute path");
    }
    GList file{uri, nullptr, nullptr};
    GAppLaunchContext* context = api->LaunchContextNew();
    if (busHidden_) api->LaunchContextUnsetenv(context, kBusVariable);
    // GIO announces the start on the session bus. Asked for here first, what
    // that sets up (a thread, SIGPIPE ignored) is done before the signals are
    // let through for the start. Without a bus this fails at once; the
    // connection is GIO's shared one and stays for the program's life.
    if (sessionBus_ == nullptr) sessionBus_ = api->BusGetSync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    handOff_ = HandOff::Watch(
        document, EditorExecutable(*api, app));  // before the start, so no opening goes unseen
    int flags = G_SPAWN_DO_NOT_REAP_CHILD;
    if (CloseAllOnExec()) flags |= G_SPAWN_LEAVE_DESCRIPTORS_OPEN;
    pid_t started = 0;
    GError* error = nullptr;
    gboolean ok = FALSE;
    {
        const SignalsLetThrough letThrough;
        ok = api->LaunchAsManager(app, &file, context, static_cast<GSpawnFlags>(flags), nullptr,
                                  nullptr, NotePid, &started, &error);
    }
    api->Free(uri);
    api->ObjectUnref(context);
    api->ObjectUnref(app);
    if (!ok) {
        const std::string why = error != nullptr ? error->message : desktopId;
        if (error != nullptr) api->ErrorFree(error);
        handOff_.reset();
        CannotStart(why);
    }
    return started;
}

Handle Editor::Open(pid_t pid) {
    if (pid <= 0) return 0;
    const int pidfd = OpenPidFd(pid);
    const Handle handle = nextHandle_++;
    processes_[handle] = {pid, pidfd};
    return handle;
}

std::optional<std::uint32_t> Editor::Wait(Handle handle, std::uint32_t milliseconds,
                                          int interruptFd) {
    const auto found = processes_.find(handle);
    if (found == processes_.end()) {
        // No process of ours: only the hand-off is left to wait for.
        if (!WaitForHandOff(interruptFd)) return std::nullopt;
        return kWaitFailed;
    }
    Process& process = found->second;
    if (process.pidfd >= 0) {
        pollfd ready[2] = {{process.pidfd, POLLIN, 0}, {interruptFd, POLLIN, 0}};
        int count = 0;
        while ((count = poll(ready, 2, PollTimeout(milliseconds))) < 0 && errno == EINTR) {
        }
        if ((ready[1].revents & POLLIN) != 0) return std::nullopt;
        if (count == 0) return kWaitTimeout;
    }
    // Our own child: reaping it is the wait.
    while (waitpid(process.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (!WaitForHandOff(interruptFd)) return std::nullopt;
    return 0;
}

bool Editor::WaitForHandOff(int interruptFd) {
    if (!handOff_) return true;
    const bool ended = handOff_->Wait(interruptFd);
    if (ended) handOff_.reset();
    return ended;
}

bool Editor::Close(Handle handle) {
    const auto found = processes_.find(handle);
    if (found == processes_.end()) return false;
    if (found->second.pidfd >= 0) close(found->second.pidfd);
    processes_.erase(found);
    return true;
}

}  // namespace vantrel::posix
