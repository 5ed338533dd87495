// The portal client against a real dbus-daemon and the stand-in portal of
// the Wayland end-to-end tests, on a bus of the test's own.
#include "platform/wayland/PortalScreenshot.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "Decoder.h"
#include "common/Failure.h"

namespace vantrel::wayland {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// Generous: other builds share this machine. Only a failure waits this long.
constexpr milliseconds kAnswerLimit{20000};
constexpr int kStartWaitMs = 20000;

// A child process whose standard output we read line by line.
class Child {
  public:
    explicit Child(std::vector<std::string> arguments) {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            std::vector<char*> argv;
            for (auto& argument : arguments) argv.push_back(argument.data());
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
    }
    ~Child() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    // The next line, or "" when none came within the wait.
    std::string ReadLine(int waitMs = kStartWaitMs) {
        for (;;) {
            const auto end = buffer_.find('\n');
            if (end != std::string::npos) {
                std::string line = buffer_.substr(0, end);
                buffer_.erase(0, end + 1);
                return line;
            }
            pollfd ready{out_, POLLIN, 0};
            if (poll(&ready, 1, waitMs) <= 0) return "";
            char chunk[512];
            const ssize_t got = read(out_, chunk, sizeof(chunk));
            if (got <= 0) return "";
            buffer_.append(chunk, static_cast<std::size_t>(got));
        }
    }

  private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// A picture of random pixels, as binary PPM, for ImageMagick to turn into a PNG.
void WriteNoisePicture(const fs::path& file, int width, int height) {
    std::mt19937 random(7);
    std::ofstream out(file, std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    for (int i = 0; i < width * height * 3; ++i) out.put(static_cast<char>(random() & 0xFF));
}

class PortalScreenshot : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vantrel-portal-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fs::create_directory(dir_ / "bus");
        fs::create_directory(dir_ / "made");
        png_ = dir_ / "picture.png";
        WriteNoisePicture(dir_ / "picture.ppm", 41, 29);
        const std::string make =
            "convert '" + (dir_ / "picture.ppm").string() + "' '" + png_.string() + "'";
        ASSERT_EQ(std::system(make.c_str()), 0);

        bus_ = std::make_unique<Child>(std::vector<std::string>{
            "/usr/bin/dbus-daemon", "--config-file=" VANTREL_PRIVATE_BUS_CONF, "--nofork",
            "--address=unix:dir=" + (dir_ / "bus").string(), "--print-address=1"});
        const std::string address = bus_->ReadLine();
        ASSERT_FALSE(address.empty()) << "dbus-daemon did not start";
        setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        // The stand-in is no desktop's: the machine's back ends are not asked about.
        unsetenv("XDG_CURRENT_DESKTOP");
    }
    void TearDown() override {
        portal_.reset();
        bus_.reset();
        fs::remove_all(dir_);
    }

    void StartPortal(const std::string& answer, int delayMs = 0) {
        portal_ = std::make_unique<Child>(std::vector<std::string>{
            VANTREL_FAKE_PORTAL, "--png", png_.string(), "--dir", (dir_ / "made").string(),
            "--answer", answer, "--delay", std::to_string(delayMs)});
        ASSERT_EQ(portal_->ReadLine(), "ready");
    }

    // The failure's description, or "" when there was none.
    static std::string FailureOf(milliseconds limit) {
        try {
            TakePortalScreenshot(limit);
        } catch (const Failure& failure) {
            return failure.Description();
        }
        return "";
    }

    bool NothingLeftMade() const { return fs::is_empty(dir_ / "made"); }

    fs::path dir_;
    fs::path png_;
    std::unique_ptr<Child> bus_;
    std::unique_ptr<Child> portal_;
};

void ExpectPictureOf(const Picture& picture, const fs::path& png) {
    const test::Decoded expected = test::DecodeWithImageMagick(png, "png");
    ASSERT_EQ(picture.width, expected.Width);
    ASSERT_EQ(picture.height, expected.Height);
    EXPECT_EQ(picture.pixels, expected.Pixels);
}

// The stand-in answers before its reply to the call: only a caller that
// listened on the predicted request path beforehand hears it.
TEST_F(PortalScreenshot, AsksWithoutADialogAndDeletesTheFileMadeForIt) {
    StartPortal("success");
    const Picture picture = TakePortalScreenshot(kAnswerLimit);
    ExpectPictureOf(picture, png_);
    const std::string request = portal_->ReadLine();
    EXPECT_NE(request.find("interactive=false"), std::string::npos) << request;
    EXPECT_EQ(request.find("token=(none)"), std::string::npos) << request;
    EXPECT_TRUE(NothingLeftMade());
}

// Threads the bus library started, by their ids, and whether each blocks SIGTERM.
std::vector<std::pair<std::string, bool>> OtherThreadsBlockingTerm() {
    std::vector<std::pair<std::string, bool>> threads;
    const std::string self = std::to_string(getpid());
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        const std::string id = task.path().filename().string();
        if (id == self) continue;
        std::ifstream status(task.path() / "status");
        std::string line;
        while (std::getline(status, line)) {
            if (!line.starts_with("SigBlk:")) continue;
            const unsigned long long blocked = std::stoull(line.substr(7), nullptr, 16);
            threads.emplace_back(id, (blocked >> (SIGTERM - 1) & 1) != 0);
        }
    }
    return threads;
}

// The program takes SIGTERM on a descriptor of its own; a library thread
// that could take it instead would end the run without its clean-up.
TEST_F(PortalScreenshot, TheBusLibrarysThreadsNeverTakeTheProgramsSignals) {
    StartPortal("success");
    TakePortalScreenshot(kAnswerLimit);
    const auto threads = OtherThreadsBlockingTerm();
    EXPECT_FALSE(threads.empty()) << "the bus library started no thread: nothing was checked";
    for (const auto& [id, blocks] : threads) EXPECT_TRUE(blocks) << "thread " << id;
}

TEST_F(PortalScreenshot, HearsTheAnswerOnARequestPathOtherThanThePredictedOne) {
    StartPortal("moved", 300);
    ExpectPictureOf(TakePortalScreenshot(kAnswerLimit), png_);
    EXPECT_TRUE(NothingLeftMade());
}

TEST_F(PortalScreenshot, KeepsAFileThePortalDidNotMakeForThisRequest) {
    const auto old = fs::last_write_time(png_) - std::chrono::hours(1);
    fs::last_write_time(png_, old);
    StartPortal("original");
    ExpectPictureOf(TakePortalScreenshot(kAnswerLimit), png_);
    EXPECT_TRUE(fs::exists(png_));
}

TEST_F(PortalScreenshot, EachFailureNamesItsReasonAndLeavesNoFile) {
    struct Case {
        const char* answer;
        int delayMs;
        milliseconds limit;
        const char* reason;
    };
    const Case cases[] = {
        {"cancel", 0, kAnswerLimit,
         "the screenshot portal refused: the desktop cancelled or refused the screenshot"},
        {"other", 0, kAnswerLimit, "the screenshot portal refused: the screenshot was not allowed"},
        {"other", 0, kAnswerLimit, "taken back with:\n"},
        {"bad-png", 0, kAnswerLimit, "cannot be read as a PNG"},
        {"none", 0, milliseconds(700), "no answer from the screenshot portal within 0.7 seconds"},
        {"late", 3000, milliseconds(500),
         "no answer from the screenshot portal within 0.5 seconds"},
        {"vanish", 0, kAnswerLimit,
         "the screenshot portal left the session bus before it answered"},
    };
    for (const Case& c : cases) {
        StartPortal(c.answer, c.delayMs);
        const std::string reason = FailureOf(c.limit);
        EXPECT_NE(reason.find(c.reason), std::string::npos) << c.answer << ": " << reason;
        portal_->ReadLine();  // the request
        const std::string outcome = portal_->ReadLine();
        // A request we stop waiting for is closed, so the portal makes no file.
        const bool waited = std::string(c.answer) == "none" || std::string(c.answer) == "late";
        EXPECT_EQ(outcome.starts_with("closed "), waited) << c.answer << ": " << outcome;
        EXPECT_TRUE(NothingLeftMade()) << c.answer;
        portal_.reset();
    }
}

TEST_F(PortalScreenshot, WithoutAPortalOrABusSaysSo) {
    EXPECT_NE(FailureOf(kAnswerLimit).find("no screenshot portal on the session bus"),
              std::string::npos);
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (dir_ / "nobus").string()).c_str(), 1);
    EXPECT_NE(FailureOf(kAnswerLimit).find("no session bus"), std::string::npos);
}

// Only a PNG-named regular file of ours with one name, written since the
// request was sent, is the portal's to delete.
TEST_F(PortalScreenshot, OnlyAFreshFileOfOursWithOneNameCountsAsMadeForTheRequest) {
    timespec sent{};
    clock_gettime(CLOCK_REALTIME_COARSE, &sent);
    const fs::path fresh = dir_ / "fresh.png";
    std::ofstream(fresh) << "x";
    std::ofstream(dir_ / "fresh.txt") << "x";
    std::ofstream(dir_ / "linked.png") << "x";
    fs::create_hard_link(dir_ / "linked.png", dir_ / "second-name");
    fs::create_symlink(fresh, dir_ / "symlink.png");
    fs::create_directory(dir_ / "folder.png");
    std::ofstream(dir_ / "old.png") << "x";
    fs::last_write_time(dir_ / "old.png", fs::last_write_time(fresh) - std::chrono::seconds(5));

    const struct {
        const char* name;
        bool made;
    } cases[] = {{"fresh.png", true},    {"fresh.txt", false},  {"linked.png", false},
                 {"symlink.png", false}, {"folder.png", false}, {"old.png", false},
                 {"missing.png", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(MadeForRequest((dir_ / c.name).string(), sent), c.made) << c.name;
    }
}

// File systems that keep whole seconds, or even seconds, cut the time a
// fresh picture was written to below the moment the request was sent.
TEST_F(PortalScreenshot, AFreshFileCountsOnFileSystemsWithCoarseTimes) {
    // An odd second before the file system's present (its own clock, which
    // stamps the change times): the change time each file gets below is then
    // surely after the request, so only the write time is in question.
    const fs::path probe = dir_ / "probe.png";
    std::ofstream(probe) << "x";
    struct stat probed {};
    ASSERT_EQ(stat(probe.c_str(), &probed), 0);
    const time_t present = probed.st_ctim.tv_sec;
    const time_t odd = present - 1 - ((present - 1) % 2 == 0 ? 1 : 0);
    const timespec sent{odd, 500'000'000};
    const struct {
        const char* name;
        timespec written;
        bool made;
    } cases[] = {
        {"whole-second.png", {odd, 0}, true},  // the second the request was sent in
        {"even-second.png", {odd - 1, 0}, true},  {"second-before.png", {odd - 2, 0}, false},
        {"even-before.png", {odd - 3, 0}, false}, {"exact-before.png", {odd, 499'999'999}, false},
    };
    for (const auto& c : cases) {
        const fs::path file = dir_ / c.name;
        std::ofstream(file) << "x";
        const timespec times[2] = {c.written, c.written};
        ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        EXPECT_EQ(MadeForRequest(file.string(), sent), c.made) << c.name;
    }
}

}  // namespace
}  // namespace vantrel::wayland
