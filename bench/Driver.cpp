// Runs one capture tool once and times it from the outside.
//
//   vantrel-bench-driver --ready grab|window|keyboard [--peer PROGRAM --layout W H]
//                        --input clicks|drag X0 Y0 X1 Y1
//                        [--file DIR SUFFIX] [--editor MARK] [--quit FILE]
//                        [--settle MS] [--timeout S] [--server-pid PID]
//                        [--steps N --step-ms MS] -- COMMAND ARGS...
//
// It starts COMMAND and prints one line of figures, in milliseconds from the
// process start or from the last injected input:
//   ready   the tool is ready for input. On X11: it holds the pointer grab
//           (grab), or a window of its own, at 0,0 and one pixel short of the
//           screen each way, is mapped (window; found by the window's
//           _NET_WM_PID). On sway (keyboard): PROGRAM, a fullscreen window of
//           another program started here that logs its focus (the Wayland
//           suite's WaylandPeer), has lost the keyboard to the tool's overlay;
//   file    a complete image file whose name ends in SUFFIX is on disk in DIR;
//   editor  MARK has appeared: a file that the started editor writes. When it
//           holds a line "monotonic_ns=N", N (CLOCK_MONOTONIC) is the editor's
//           own start, else the moment the file appeared;
//   maxrss  the tool's peak resident set (KiB) as wait4 reports it: the
//           largest of the process and the children it waited for;
//   wait_rss, server_growth  (with --server-pid and --editor) once the editor
//           has started and the tool waits for it: the tool's resident set,
//           and how much the display server's resident set has grown since
//           just before the tool started (KiB);
//   cpu_per_step  (with --server-pid and --steps) the display server's CPU
//           time over the pointer's steps, divided by their number (ms).
// Input goes in after the tool is ready and SETTLE ms more have passed,
// through XTEST on X11 and on sway through a pointer device of the driver's
// own (positions in logical pixels of the layout, W × H): two clicks on
// the corners, or a drag from one to the other; with --steps, the pointer
// goes from the first corner to the second in N even steps MS apart.
// Every wait is for an event (X events, the peer's log, inotify, the
// process's pidfd); only the grab probe, which has no event, is repeated
// every half millisecond.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

#include "Desk.h"

namespace bench {

Nanoseconds Now() {
    timespec time{};
    clock_gettime(CLOCK_MONOTONIC, &time);
    return Nanoseconds{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

}  // namespace bench

namespace {

using namespace bench;

double Milliseconds(Nanoseconds span) {
    return static_cast<double>(span) / 1e6;
}

struct Options {
    std::string ready = "grab";
    std::string peer;
    Point layout;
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
            options.ready = next();
        } else if (option == "--peer") {
            options.peer = next();
        } else if (option == "--layout") {
            options.layout = {ToInt(next()), ToInt(next())};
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
    if (options.command.empty()) Fail("usage: see the source");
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
    Run(Options options, std::unique_ptr<Desk> desk)
        : options_(std::move(options)), desk_(std::move(desk)) {}

    Figures Go() {
        Descriptor inotify(inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
        if (!options_.fileDirectory.empty()) {
            imageWatch_ = inotify_add_watch(inotify.get(), options_.fileDirectory.c_str(),
                                            IN_CLOSE_WRITE | IN_MOVED_TO);
            if (imageWatch_ < 0) Fail("cannot watch " + options_.fileDirectory);
        }
        markWatch_ = options_.editorMark.empty()
                         ? -1
                         : inotify_add_watch(inotify.get(), Directory(options_.editorMark).c_str(),
                                             IN_CLOSE_WRITE | IN_MOVED_TO);
        desk_->BeforeStart();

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
            if (desk_->Ready(pid_) && !figures_.ready) figures_.ready = Now();
            if (figures_.ready && !figures_.input &&
                Now() >= *figures_.ready + Nanoseconds{options_.settleMs} * 1'000'000)
                Inject();
            std::array<pollfd, 3> fds{
                {{desk_->Fd(), POLLIN, 0}, {inotify, POLLIN, 0}, {process, POLLIN, 0}}};
            const Nanoseconds wait = WaitNs();
            const timespec pause{static_cast<time_t>(wait / 1'000'000'000),
                                 static_cast<long>(wait % 1'000'000'000)};
            ppoll(fds.data(), fds.size(), &pause, nullptr);
            if (desk_->Ready(pid_) && !figures_.ready) figures_.ready = Now();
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

    // As often as the desk probes for readiness; otherwise until the next
    // event, or the end of the pause before the input.
    Nanoseconds WaitNs() const {
        constexpr Nanoseconds idle = 100'000'000;
        if (!figures_.ready) return desk_->ProbeEvery() > 0 ? desk_->ProbeEvery() : idle;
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
            desk_->Move(
                {options_.from.x + (options_.to.x - options_.from.x) * step / options_.steps,
                 options_.from.y + (options_.to.y - options_.from.y) * step / options_.steps});
            desk_->Flush();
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
            desk_->Flush();
            usleep(static_cast<useconds_t>(ms) * 1000);
        };
        const Point middle{(options_.from.x + options_.to.x) / 2,
                           (options_.from.y + options_.to.y) / 2};
        desk_->Move(options_.from);
        pause(40);
        desk_->Button(true);
        if (!options_.drag) desk_->Button(false);
        pause(40);
        if (options_.steps > 0 && options_.serverPid > 0) {
            Steps();
        } else {
            desk_->Move(middle);
            pause(40);
            desk_->Move(options_.to);
            pause(40);
        }
        if (options_.drag) {
            desk_->Button(false);
        } else {
            desk_->Button(true);
            desk_->Button(false);
        }
        figures_.input = Now();
        desk_->Flush();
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
    std::unique_ptr<Desk> desk_;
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
        Options options = ParseOptions(argc, argv);
        const bool wantsFile = !options.fileDirectory.empty();
        std::unique_ptr<Desk> desk = options.ready == "keyboard"
                                         ? MakeSwayDesk(options.peer, options.layout)
                                         : MakeXDesk(options.ready == "grab");
        Run run(std::move(options), std::move(desk));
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
        return figures.ready && (figures.file || !wantsFile) ? 0 : 1;
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "vantrel-bench-driver: %s\n", failure.what());
        return 2;
    }
}
