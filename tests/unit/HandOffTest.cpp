// The wait for an editor that took the bitmap over, with real processes and
// files. The editor's program is a private copy of the shell, so that only
// the processes a test starts run it; what they do stands in for the
// behaviours of single-instance editors: read the file, go on showing it,
// read it again later.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/HandOff.h"

namespace vantrel::posix {
namespace {

namespace fs = std::filesystem;

// The first opening is awaited for two seconds rather than thirty.
constexpr HandOff::Limits kQuickLimits{2000, 60000};

class HandOffTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vantrel-handoff.XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        bitmap_ = folder_ / "Qel1.tmp.bmp";
        std::ofstream(bitmap_) << "BM the picture";
        editor_ = folder_ / "editor";
        fs::copy_file("/bin/sh", editor_);
        fs::permissions(editor_, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
        // Others may enter, for the process of another user.
        fs::permissions(folder_,
                        fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
        fs::permissions(bitmap_,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    }

    void TearDown() override {
        for (const pid_t pid : started_) {
            kill(-pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        fs::remove_all(folder_);
    }

    // Runs `script` in a process of the editor's program (or of the plain
    // shell), as this user or as `user`; $1 is the bitmap, $2 the folder.
    pid_t Start(const std::string& script, bool asEditor = true, uid_t user = 0) {
        const std::string program = asEditor ? editor_.string() : std::string("/bin/sh");
        const pid_t pid = fork();
        if (pid == 0) {
            setpgid(0, 0);  // its own group, so that the end takes its children too
            if (user != 0 && (setgid(user) != 0 || setuid(user) != 0)) _exit(126);
            execl(program.c_str(), "sh", "-c", script.c_str(), "sh", bitmap_.c_str(),
                  folder_.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        setpgid(pid, pid);  // as the child does, whichever comes first
        started_.push_back(pid);
        return pid;
    }

    std::unique_ptr<HandOff> Watch(HandOff::Limits limits = kQuickLimits) {
        return HandOff::Watch(bitmap_.string(), editor_.string(), limits);
    }

    bool Ended(pid_t pid) {
        if (waitpid(pid, nullptr, WNOHANG) != pid) return false;
        std::erase(started_, pid);  // reaped: its number may be given to another
        return true;
    }
    bool Marked(const std::string& name) const { return fs::exists(folder_ / name); }

    fs::path folder_, bitmap_, editor_;
    std::vector<pid_t> started_;
};

// The editor already runs. Another process (an indexer) reads the bitmap
// first; the editor reads it a moment later, and again, and goes on showing
// it for a while.
TEST_F(HandOffTest, KeptWhileTheRunningEditorMayStillReadOrShowIt) {
    auto handOff = Watch();
    ASSERT_NE(handOff, nullptr);
    const pid_t editor =
        Start("sleep 0.3; cat \"$1\" >/dev/null; sleep 0.3; cat \"$1\" >\"$2/read\"; sleep 0.3");
    const pid_t indexer = Start("cat \"$1\" >/dev/null", false);
    while (!Ended(indexer)) usleep(10000);
    ASSERT_TRUE(handOff->Wait(-1));
    EXPECT_TRUE(Marked("read")) << "the editor's second reading found no file";
    EXPECT_TRUE(Ended(editor)) << "the wait ended while the editor still ran";
}

// Started over D-Bus, the editor's process appears only after the hand-off
// has begun: its opening of the file is what makes it known.
TEST_F(HandOffTest, AnEditorStartedLaterIsFoundByItsOpening) {
    auto handOff = Watch();
    ASSERT_NE(handOff, nullptr);
    const pid_t starter = Start(
        "sleep 0.2; exec \"$2/editor\" -c 'cat \"$1\" >/dev/null; sleep 0.4; "
        "touch \"$2/shown\"' sh \"$1\" \"$2\"",
        false);
    ASSERT_TRUE(handOff->Wait(-1));
    EXPECT_TRUE(Marked("shown"));
    EXPECT_TRUE(Ended(starter));
}

// What does not hold the bitmap: an instance that never opens it, one that
// is another user's, a wait interrupted, a file removed.
TEST_F(HandOffTest, AnEditorThatNeverOpensItDoesNotHoldIt) {
    auto handOff = Watch();
    ASSERT_NE(handOff, nullptr);
    const pid_t editor = Start("sleep 30");
    ASSERT_TRUE(handOff->Wait(-1));
    EXPECT_FALSE(Ended(editor));
}

TEST_F(HandOffTest, AnotherUsersEditorDoesNotHoldIt) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
    auto handOff = Watch();
    ASSERT_NE(handOff, nullptr);
    const pid_t other = Start("cat \"$1\" >/dev/null && sleep 30", true, 65534);
    ASSERT_TRUE(handOff->Wait(-1));
    EXPECT_FALSE(Ended(other)) << "it could not run, so it showed nothing";
}

TEST_F(HandOffTest, RemovingTheBitmapEndsTheWaitWhileTheEditorRuns) {
    auto handOff = Watch();
    ASSERT_NE(handOff, nullptr);
    const pid_t editor = Start("cat \"$1\" >/dev/null; rm \"$1\"; sleep 30");
    ASSERT_TRUE(handOff->Wait(-1));
    EXPECT_FALSE(Ended(editor));
}

TEST_F(HandOffTest, AReadableInterruptEndsTheWaitAtOnce) {
    auto handOff = Watch();
    ASSERT_NE(handOff, nullptr);
    const pid_t editor = Start("cat \"$1\" >/dev/null; sleep 30");
    int signalled[2];
    ASSERT_EQ(pipe(signalled), 0);
    ASSERT_EQ(write(signalled[1], "x", 1), 1);
    EXPECT_FALSE(handOff->Wait(signalled[0]));
    EXPECT_FALSE(Ended(editor));
    close(signalled[0]);
    close(signalled[1]);
}

TEST(EditorProgramOf, OnlyTheEditorsOwnCommandNamesAProgram) {
    struct Case {
        std::vector<std::string> words;
        std::string program;
    };
    const Case cases[] = {
        {{"eog", "%U"}, "eog"},
        {{"gimp-2.10", "--no-splash", "%U"}, "gimp-2.10"},
        {{"/opt/my editor/edit", "%f"}, "/opt/my editor/edit"},
        {{"sh", "-c", "edit %f"}, ""},
        {{"env", "LANG=C", "edit", "%f"}, ""},
        {{"sandbox", "run", "org.example.Edit", "%U"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EditorProgramOf(c.words), c.program) << ::testing::PrintToString(c.words);
    }
}

}  // namespace
}  // namespace vantrel::posix
