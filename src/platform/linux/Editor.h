#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/linux/HandOff.h"

struct _GDBusConnection;

namespace vantrel::posix {

struct GioLibrary;  // the GIO functions, loaded at the first look-up

// The user's bitmap editor: found and started through GIO (the XDG MIME
// rules), run as a direct child on the one file, and waited for, then the
// hand-off (see HandOff) is waited for too. Why an editor could not be
// started is written to standard error.
class Editor {
  public:
    Editor();
    ~Editor();
    Editor(const Editor&) = delete;
    Editor& operator=(const Editor&) = delete;

    // The desktop id of the default application for the type, or "".
    std::string DefaultFor(const std::string& mimeType);
    // Starts the application on the file; the child's pid, 0 when it was
    // activated without a process of ours. Fails when nothing starts.
    pid_t Start(const std::string& desktopId, const std::string& document);
    // A handle on a started process, 0 when it cannot be had.
    Handle Open(pid_t pid);
    // Waits for the process (none for handle 0), then for the hand-off; the
    // contract's result. None when interruptFd became readable first.
    std::optional<std::uint32_t> Wait(Handle handle, std::uint32_t milliseconds, int interruptFd);
    bool Close(Handle handle);

  private:
    struct Process {
        pid_t pid = 0;
        int pidfd = -1;
    };

    const GioLibrary* Gio();
    [[noreturn]] void CannotStart(const std::string& why);
    bool WaitForHandOff(int interruptFd);

    const GioLibrary* gio_ = nullptr;
    _GDBusConnection* sessionBus_ = nullptr;  // GIO's shared one, kept as GIO stays loaded
    std::string gioMissing_;                  // why GIO could not be loaded
    bool busHidden_ = false;                  // no session bus: GIO is told so, the editor is not
    std::unique_ptr<HandOff> handOff_;
    std::map<Handle, Process> processes_;
    Handle nextHandle_ = 0x1000;
};

}  // namespace vantrel::posix
