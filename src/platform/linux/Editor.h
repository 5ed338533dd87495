#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/Platform.h"

namespace vantrel::posix {

struct GioLibrary;  // the GIO functions, loaded at the first look-up

// The user's bitmap editor: found and started through GIO (the XDG MIME
// rules), run as a direct child on the one file, and waited for.
//
// Editors that hand off (started over D-Bus with no process of ours, or a
// single-instance program whose new process passes the file to the running
// one and ends at once) would find the bitmap deleted. So the bitmap is
// watched from before the start: once the started process has ended (at
// once when there is none), the wait goes on until some process has opened
// the bitmap and closed it again, for at most kFirstOpenSeconds until the
// first opening and then as long as it stays open.
class Editor {
  public:
    static constexpr int kFirstOpenSeconds = 30;

    Editor();
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // The desktop id of the default application for image/bmp, or "".
    std::string DefaultFor(const std::string& mimeType);
    // Starts the application on the file; the child's pid, 0 when it was
    // activated without a process of ours. Fails when nothing starts.
    pid_t Start(const std::string& desktopId, const std::string& document);
    // A handle on a started process, 0 when it cannot be had.
    Handle Open(pid_t pid);
    // Waits for the process (none for handle 0), then for the hand-off.
    std::uint32_t Wait(Handle handle, std::uint32_t milliseconds);
    bool Close(Handle handle);

  private:
    struct Process {
        pid_t pid = 0;
        int pidfd = -1;
    };
    struct Watch;

    GioLibrary& Gio();
    void WatchDocument(const std::string& document);
    void WaitForHandOff();

    std::unique_ptr<GioLibrary> gio_;
    std::unique_ptr<Watch> watch_;
    std::map<Handle, Process> processes_;
    Handle nextHandle_ = 0x1000;
};

}  // namespace vantrel::posix
