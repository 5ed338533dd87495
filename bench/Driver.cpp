// Runs one capture tool once and times it from the outside.
//
//   vantrel-bench-driver --ready grab|window --input clicks|drag X0 Y0 X1 Y1
//                        --file DIR SUFFIX [--editor MARK] [--quit FILE]
//                        [--settle MS] [--timeout S] [--server-pid PID]
//                        [--steps N --step-ms MS] -- COMMAND ARGS...
//
// It starts COMMAND and prints one line of figures, in milliseconds from the
// process start or from the last injected input:
//   ready   the tool is ready for input: it holds the pointer grab (grab), or
//           a window of its own, at 0,0 and one pixel short of the screen each
//           way, is mapped (window; found by the window's _NET_WM_PID);
//   file    a complete image file whose name ends in SUFFIX is on disk in DIR;
//   editor  MARK has appeared: a file that the started editor writes. When it
//           holds a line "monotonic_ns=N", N (CLOCK_MONOTONIC) is the editor's
//           own start, else the moment the file appeared;
//   maxrss  the tool's peak resident set (KiB) as wait4 reports it.
//   wait_rss, server_growth  (with --server-pid and --editor) once the editor
//           has started and the tool waits for it: the tool's resident set,
//           and how much the X server's resident set has grown since just
//           before the tool started (KiB);
//   cpu_per_step  (with --server-pid and --steps) the X server's CPU time
//           over the pointer's steps, divided by their number (ms).
// Input is injected with XTEST after the tool is ready and SETTLE ms more have
// passed: two clicks on the corners, or a drag from one to the other; with
// --steps, the pointer goes from the first corner to the second in N even
// steps MS apart.
// Every wait is for an event (X events, inotify, the process's pidfd); only
// the grab probe, which has no event, is repeated every half millisecond.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

using Nanoseconds = std::int64_t;

Nanoseconds Now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return Nanoseconds{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

double Milliseconds(Nanoseconds span) {
    return static_cast<double>(span) / 1e6;
}

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what);
}

struct Point {
    int x = 0;
    int y = 0;
};

struct Options {
    bool readyByGrab = true;
    bool drag = false;
    Point from;
    Point to;
    std::string fileDirectory;
    std::string fileSuffix;
    std::string editorMark;
    std::string quitFile;
    int settleMs = 300;
    int timeoutS = 60;
    pid_t serverPid = 0;
    int steps = 0;
    int stepMs = 3;
    std::vector<char*> command;
};

int ToInt(const char* text) {
    int value = 0;
    const std::string_view view(text);
    const auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    if (error != std::errc{} || end != view.data() + view.size())
        Fail("not a number: " + std::string(view));
    return value;
}

Options ParseOptions(int argc, char** argv) {
    Options options;
    int i = 1;
    auto next = [&]() -> char* {
        if (i >= argc) Fail("an option lacks its value");
        return argv[i++];
    };
    while (i < argc) {
        const std::string_view option = argv[i++];
        if (option == "--") break;
        if (option == "--ready") {
            options.readyByGrab = std::string_view(next()) == "grab";
        } else if (option == "--input") {
            options.drag = std::string_view(next()) == "drag";
            options.from = {ToInt(next()), ToInt(next())};
            options.to = {ToInt(next()), ToInt(next())};
        } else if (option == "--file") {
            options.fileDirectory = next();
            options.fileSuffix = next();
        } else if (option == "--editor") {
            options.editorMark = next();
        } else if (option == "--quit") {
            options.quitFile = next();
        } else if (option == "--settle") {
            options.settleMs = ToInt(next());
        } else if (option == "--timeout") {
            options.timeoutS = ToInt(next());
        } else if (option == "--server-pid") {
            options.serverPid = ToInt(next());
        } else if (option == "--steps") {
            options.steps = ToInt(next());
        } else if (option == "--step-ms") {
            options.stepMs = ToInt(next());
        } else {
            Fail("unknown option " + std::string(option));
        }
    }
    for (; i < argc; ++i) options.command.push_back(argv[i]);
    if (options.command.empty() || options.fileDirectory.empty()) Fail("usage: see the source");
    options.command.push_back(nullptr);
    return options;
}

// A file descriptor that closes itself.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

// --- The X side: grab probe, the tool's window, injected input ---------------

class Display {
  public:
    Display() : connection_(xcb_connect(nullptr, nullptr)) {
        if (xcb_connection_has_error(connection_) != 0) Fail("cannot open the X display");
        // The tool starts after us and must not inherit our connection.
        fcntl(xcb_get_file_descriptor(connection_), F_SETFD, FD_CLOEXEC);
        screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        // Tools may grab the server; our requests must still be served.
        xcb_test_grab_control(connection_, 1);
        pidAtom_ = InternAtom("_NET_WM_PID");
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;
    ~Display() { xcb_disconnect(connection_); }

    int Fd() const { return xcb_get_file_descriptor(connection_); }

    // The answer "already grabbed" to a grab that we drop at once means that
    // another client holds the pointer. Both requests go out in one write.
    bool PointerHeldByOther() {
        const auto cookie =
            xcb_grab_pointer(connection_, 0, screen_->root, 0, XCB_GRAB_MODE_ASYNC,
                             XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(connection_, XCB_CURRENT_TIME);
        std::unique_ptr<xcb_grab_pointer_reply_t, decltype(&std::free)> reply(
            xcb_grab_pointer_reply(connection_, cookie, nullptr), &std::free);
        if (!reply) Fail("the X connection broke");
        return reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    }

    void WatchTopLevelWindows(bool watch) {
        const std::uint32_t mask = watch ? XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY : 0;
        xcb_change_window_attributes(connection_, screen_->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
        watching_ = watch;
    }

    // Reads the pending events (always, or the connection stays readable);
    // true when, while top-level windows are watched, a mapped window of the
    // process covers the screen but its last column and row.
    bool OverlayOfProcessShown(pid_t pid) {
        bool shown = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const auto type = event->response_type & 0x7f;
            xcb_window_t window = XCB_NONE;
            if (type == XCB_MAP_NOTIFY)
                window = reinterpret_cast<xcb_map_notify_event_t*>(event)->window;
            if (type == XCB_CONFIGURE_NOTIFY)
                window = reinterpret_cast<xcb_configure_notify_event_t*>(event)->window;
            std::free(event);
            if (watching_ && window != XCB_NONE && !shown && IsOverlay(window, pid)) shown = true;
        }
        if (xcb_connection_has_error(connection_) != 0) Fail("the X connection broke");
        return shown;
    }

    void Move(Point point) {
        xcb_test_fake_input(connection_, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen_->root,
                            static_cast<std::int16_t>(point.x), static_cast<std::int16_t>(point.y),
                            0);
    }
    void Button(bool press) {
        xcb_test_fake_input(connection_, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, 1,
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    void Flush() { xcb_flush(connection_); }

  private:
    xcb_atom_t InternAtom(const char* name) {
        const auto cookie =
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(connection_, cookie, nullptr), &std::free);
        return reply ? reply->atom : XCB_NONE;
    }

    bool IsOverlay(xcb_window_t window, pid_t pid) {
        const auto attributes = xcb_get_window_attributes(connection_, window);
        const auto geometry = xcb_get_geometry(connection_, window);
        const auto property =
            xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1);
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> state(
            xcb_get_window_attributes_reply(connection_, attributes, nullptr), &std::free);
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> box(
            xcb_get_geometry_reply(connection_, geometry, nullptr), &std::free);
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> owner(
            xcb_get_property_reply(connection_, property, nullptr), &std::free);
        if (!state || !box || !owner || xcb_get_property_value_length(owner.get()) != 4)
            return false;
        const auto ownerPid = *static_cast<std::uint32_t*>(xcb_get_property_value(owner.get()));
        return state->map_state == XCB_MAP_STATE_VIEWABLE &&
               ownerPid == static_cast<std::uint32_t>(pid) && box->x == 0 && box->y == 0 &&
               box->width == screen_->width_in_pixels - 1 &&
               box->height == screen_->height_in_pixels - 1;
    }

    xcb_connection_t* connection_;
    xcb_screen_t* screen_ = nullptr;
    xcb_atom_t pidAtom_ = XCB_NONE;
    bool watching_ = false;
};

// --- Files: the image and the editor's mark ----------------------------------

std::string FileName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Directory(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::uint32_t LittleEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t{static_cast<unsigned char>(bytes[at + i])} << (8 * i);
    return value;
}

// A BMP is complete when its header's size is all there; a PNG when its last
// chunk is IEND.
bool ImageComplete(const std::string& path) {
    const std::string bytes = ReadAll(path);
    if (bytes.size() >= 54 && bytes.starts_with("BM"))
        return LittleEndian32(bytes, 2) == bytes.size();
    return bytes.size() >= 20 && bytes.starts_with("\x89PNG") &&
           bytes.compare(bytes.size() - 8, 4, "IEND") == 0;
}

std::optional<Nanoseconds> StartNoted(const std::string& path) {
    const std::string text = ReadAll(path);
    const auto at = text.find("monotonic_ns=");
    if (at == std::string::npos) return std::nullopt;
    return std::strtoll(text.c_str() + at + 13, nullptr, 10);
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// --- Processes: CPU time and resident set --------------------------------------

// CPU time a process has had so far, from the scheduler's own count.
std::optional<Nanoseconds> CpuTime(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/schedstat");
    long long running = 0;
    if (!(in >> running)) return std::nullopt;
    return Nanoseconds{running};
}

std::optional<long> ResidentKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return std::nullopt;
}

// --- One run -----------------------------------------------------------------

struct Figures {
    Nanoseconds start = 0;
    std::optional<Nanoseconds> ready;
    std::optional<Nanoseconds> input;
    std::optional<Nanoseconds> file;
    std::optional<Nanoseconds> editor;
    long maxrssKiB = 0;
    std::optional<long> waitRssKiB;
    std::optional<long> serverGrowthKiB;
    std::optional<double> cpuPerStepMs;
    int status = -1;
};

pid_t Launch(std::vector<char*>& command) {
    const pid_t pid = fork();
    if (pid < 0) Fail("fork failed");
    if (pid == 0) {
        execvp(command[0], command.data());
        std::perror(command[0]);
        _exit(127);
    }
    return pid;
}

class Run {
  public:
    explicit Run(Options options) : options_(std::move(options)) {}

    Figures Go() {
        Descriptor inotify(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
        const int imageWatch = inotify_add_watch(inotify.get(), options_.fileDirectory.c_str(),
                                                 IN_CLOSE_WRITE | IN_MOVED_TO);
        if (imageWatch < 0) Fail("cannot watch " + options_.fileDirectory);
        markWatch_ = options_.editorMark.empty()
                         ? -1
                         : inotify_add_watch(inotify.get(), Directory(options_.editorMark).c_str(),
                                             IN_CLOSE_WRITE | IN_MOVED_TO);
        imageWatch_ = imageWatch;
        if (!options_.readyByGrab) display_.WatchTopLevelWindows(true);

        if (options_.serverPid > 0) serverRssBefore_ = ResidentKiB(options_.serverPid);
        figures_.start = Now();
        pid_ = Launch(options_.command);
        Descriptor process(static_cast<int>(syscall(SYS_pidfd_open, pid_, 0)));
        if (process.get() < 0) Fail("pidfd_open failed");
        Loop(inotify.get(), process.get());
        return figures_;
    }

  private:
    void Loop(int inotify, int process) {
        const Nanoseconds deadline =
            figures_.start + Nanoseconds{options_.timeoutS} * 1'000'000'000;
        bool ended = false;
        while (!ended) {
            if (Now() > deadline) {
                kill(pid_, SIGKILL);
                Reap();
                Fail("time-out");
            }
            if (!figures_.ready && options_.readyByGrab && display_.PointerHeldByOther())
                figures_.ready = Now();
            if (figures_.ready && !figures_.input &&
                Now() >= *figures_.ready + Nanoseconds{options_.settleMs} * 1'000'000)
                Inject();
            std::array<pollfd, 3> fds{
                {{display_.Fd(), POLLIN, 0}, {inotify, POLLIN, 0}, {process, POLLIN, 0}}};
            const Nanoseconds wait = WaitNs();
            const timespec pause{static_cast<time_t>(wait / 1'000'000'000),
                                 static_cast<long>(wait % 1'000'000'000)};
            ppoll(fds.data(), fds.size(), &pause, nullptr);
            if (display_.OverlayOfProcessShown(pid_)) {
                figures_.ready = Now();
                display_.WatchTopLevelWindows(false);
            }
            if ((fds[1].revents & POLLIN) != 0) ReadFileEvents(inotify);
            if ((fds[2].revents & POLLIN) != 0) {
                ReadFileEvents(inotify);
                Reap();
                ended = true;
            }
            if (!options_.quitFile.empty() && figures_.file && figures_.editor && !quitSent_) {
                NoteMemoryInEditorWait();
                std::ofstream(options_.quitFile).put('\n');
                quitSent_ = true;
            }
        }
    }

    // Half a millisecond between grab probes; otherwise until the next event,
    // or the end of the pause before the input.
    Nanoseconds WaitNs() const {
        constexpr Nanoseconds idle = 100'000'000;
        if (!figures_.ready) return options_.readyByGrab ? 500'000 : idle;
        if (figures_.input) return idle;
        const Nanoseconds left =
            *figures_.ready + Nanoseconds{options_.settleMs} * 1'000'000 - Now();
        return std::clamp<Nanoseconds>(left, 0, idle);
    }

    // The tool has started the editor and waits: what it and the server
    // hold now, a moment later, is what they hold while the user edits.
    void NoteMemoryInEditorWait() {
        if (options_.serverPid <= 0) return;
        usleep(200'000);
        figures_.waitRssKiB = ResidentKiB(pid_);
        const std::optional<long> server = ResidentKiB(options_.serverPid);
        if (server && serverRssBefore_) figures_.serverGrowthKiB = *server - *serverRssBefore_;
    }

    // The pointer from the first corner to the second in even steps, the
    // server's CPU time counted over them and a short rest after the last.
    void Steps() {
        const std::optional<Nanoseconds> before = CpuTime(options_.serverPid);
        for (int step = 1; step <= options_.steps; ++step) {
            display_.Move(
                {options_.from.x + (options_.to.x - options_.from.x) * step / options_.steps,
                 options_.from.y + (options_.to.y - options_.from.y) * step / options_.steps});
            display_.Flush();
            usleep(static_cast<useconds_t>(options_.stepMs) * 1000);
        }
        usleep(100'000);
        const std::optional<Nanoseconds> after = CpuTime(options_.serverPid);
        if (before && after) {
            figures_.cpuPerStepMs = Milliseconds(*after - *before) / options_.steps;
        }
    }

    void Inject() {
        const auto pause = [this](int ms) {
            display_.Flush();
            usleep(static_cast<useconds_t>(ms) * 1000);
        };
        const Point middle{(options_.from.x + options_.to.x) / 2,
                           (options_.from.y + options_.to.y) / 2};
        display_.Move(options_.from);
        pause(40);
        display_.Button(true);
        if (!options_.drag) display_.Button(false);
        pause(40);
        if (options_.steps > 0 && options_.serverPid > 0) {
            Steps();
        } else {
            display_.Move(middle);
            pause(40);
            display_.Move(options_.to);
            pause(40);
        }
        if (options_.drag) {
            display_.Button(false);
        } else {
            display_.Button(true);
            display_.Button(false);
        }
        figures_.input = Now();
        display_.Flush();
    }

    void ReadFileEvents(int inotify) {
        alignas(inotify_event) std::array<char, 8192> buffer{};
        ssize_t length = 0;
        while ((length = read(inotify, buffer.data(), buffer.size())) > 0) {
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                const std::string name = event->len > 0 ? event->name : "";
                if (event->wd == imageWatch_) NoteImage(name);
                if (event->wd == markWatch_ && name == FileName(options_.editorMark)) NoteEditor();
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    void NoteImage(const std::string& name) {
        if (figures_.file || !EndsWith(name, options_.fileSuffix)) return;
        const Nanoseconds seen = Now();
        if (ImageComplete(options_.fileDirectory + "/" + name)) figures_.file = seen;
    }

    void NoteEditor() {
        if (figures_.editor) return;
        const Nanoseconds seen = Now();
        figures_.editor = StartNoted(options_.editorMark).value_or(seen);
    }

    void Reap() {
        int status = 0;
        rusage usage{};
        if (wait4(pid_, &status, 0, &usage) == pid_) {
            figures_.maxrssKiB = usage.ru_maxrss;
            figures_.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }

    Options options_;
    Display display_;
    Figures figures_;
    pid_t pid_ = -1;
    int imageWatch_ = -1;
    int markWatch_ = -1;
    bool quitSent_ = false;
    std::optional<long> serverRssBefore_;
};

std::string Since(const std::optional<Nanoseconds>& from, const std::optional<Nanoseconds>& to) {
    if (!from || !to) return "-";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", Milliseconds(*to - *from));
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        Run run(ParseOptions(argc, argv));
        const Figures figures = run.Go();
        const auto orDash = [](const auto& value) {
            return value ? std::to_string(*value) : std::string("-");
        };
        std::printf(
            "ready=%s file=%s editor=%s maxrss=%ld wait_rss=%s server_growth=%s "
            "cpu_per_step=%s status=%d\n",
            Since(figures.start, figures.ready).c_str(), Since(figures.input, figures.file).c_str(),
            Since(figures.input, figures.editor).c_str(), figures.maxrssKiB,
            orDash(figures.waitRssKiB).c_str(), orDash(figures.serverGrowthKiB).c_str(),
            orDash(figures.cpuPerStepMs).c_str(), figures.status);
        return figures.ready && figures.file ? 0 : 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vantrel-bench-driver: %s\n", failure.what());
        return 2;
    }
}
