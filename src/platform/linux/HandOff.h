#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::posix {

// A file as the kernel knows it, whatever the path or link that led to it.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// A bitmap given to an editor that may pass it on: a single-instance editor
// whose new process hands the file to its running window and ends, or one
// started over D-Bus with no process of ours. Such an editor reads the file
// more than once (a look at its type, then the loader) or keeps showing it
// only while it exists, so the bitmap stays while the editor may still use it.
//
// The rule, once the started process has ended (at once when there is none):
// - the bitmap must be opened within kFirstOpenSeconds, or it was never taken
//   and the wait ends;
// - the editor's instances are the processes of this user running the
//   editor's own program (the same file as the desktop entry's executable),
//   looked for as the started process ends and at every opening of the bitmap;
//   the bitmap stays while one of them lives: that is the window showing it;
// - it also stays while any process of this user holds it open;
// - deleting or renaming it ends the wait, and so does kLongestHours.
class HandOff {
  public:
    static constexpr int kFirstOpenSeconds = 30;
    static constexpr int kLongestHours = 24;
    struct Limits {
        std::int64_t firstOpenMs;
        std::int64_t longestMs;
    };
    static constexpr Limits kUsualLimits{std::int64_t{kFirstOpenSeconds} * 1000,
                                         std::int64_t{kLongestHours} * 3600 * 1000};

    // Watches the document from now on; none when it cannot be watched.
    // `program`: the editor's executable, "" when it runs through a wrapper
    // (a shell, env, a sandbox) whose process says nothing about the editor.
    static std::unique_ptr<HandOff> Watch(const std::string& document, const std::string& program,
                                          Limits limits = kUsualLimits);
    ~HandOff();
    HandOff(const HandOff&) = delete;
    HandOff& operator=(const HandOff&) = delete;

    // Waits as the rule says. False when interruptFd became readable first.
    bool Wait(int interruptFd);

  private:
    HandOff(int fd, std::string path, std::optional<FileIdentity> program, Limits limits)
        : fd_(fd), path_(std::move(path)), program_(program), limits_(limits) {}
    void Drain();
    void NoteInstances();
    void ForgetEndedInstances();
    bool StillTaken();
    std::int64_t NextLook(std::int64_t now, std::int64_t firstOpenBy, std::int64_t latest) const;

    int fd_;
    std::string path_;  // as the kernel names it in /proc/<pid>/fd
    std::optional<FileIdentity> program_;
    Limits limits_;
    bool opened_ = false;
    bool gone_ = false;
    std::map<pid_t, int> instances_;  // pid → a descriptor that tells its end
};

// A descriptor that becomes readable when the process ends; -1 when the
// kernel has none.
int OpenPidFd(pid_t pid);

// Whether a process of this user other than this one has the file open.
bool HeldOpenByAnotherProcess(const std::string& path);

// The program a desktop entry's command line runs, when the editor's own
// process runs it: the first word, followed only by options and field codes.
// "" for a wrapper that starts the editor with words of its own (sh -c …,
// env VAR=… editor, a sandbox's "run app-id").
std::string EditorProgramOf(const std::vector<std::string>& commandLine);

}  // namespace vantrel::posix
