#pragma once

#include <memory>
#include <string>

namespace vantrel::posix {

// A bitmap given to an editor that may pass it on: a single-instance editor
// whose new process hands the file to its running window and ends, or one
// started over D-Bus with no process of ours. The bitmap must not be
// deleted before some process has read it.
//
// The rule: wait up to kFirstOpenSeconds for the bitmap to be opened; once
// it has been, as long as some process of this user still holds it open,
// for at most kLongestHours. Deleting or renaming it ends the wait.
class HandOff {
  public:
    static constexpr int kFirstOpenSeconds = 30;
    static constexpr int kLongestHours = 24;

    // Watches the file from now on; none when it cannot be watched.
    static std::unique_ptr<HandOff> Watch(const std::string& document);
    ~HandOff();
    HandOff(const HandOff&) = delete;
    HandOff& operator=(const HandOff&) = delete;

    // Waits as the rule says. False when interruptFd became readable first.
    bool Wait(int interruptFd);

  private:
    HandOff(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
    void Drain();

    int fd_;
    std::string path_;  // as the kernel names it in /proc/<pid>/fd
    bool opened_ = false;
    bool gone_ = false;
};

// Whether a process of this user other than this one has the file open.
bool HeldOpenByAnotherProcess(const std::string& path);

}  // namespace vantrel::posix
