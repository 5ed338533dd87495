// The contract's file, process and clock calls in Linux terms.
#include "platform/linux/LinuxPlatform.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/linux/Clock.h"

namespace vantrel::posix {
namespace {

constexpr Handle kNoAssociation = 31;
constexpr Handle kFound = 33;
// How long the display must have been quiet before the idle work is done.
constexpr int kIdleMs = 50;

}  // namespace

std::string LinuxPlatform::SettingsDirectory() {
    return files_.SettingsDirectory();
}

// The temporary pair is asked for next: from here on a signal must not end
// the program before it has removed what it made.
std::string LinuxPlatform::TemporaryDirectory() {
    termination_.Arm();
    return files_.TemporaryDirectory();
}

std::string LinuxPlatform::ReadFileBytes(const std::string& path, std::size_t maxBytes) {
    return files_.Read(path, maxBytes);
}

void LinuxPlatform::WriteFileBytes(const std::string& path, const std::string& bytes) {
    files_.Write(path, bytes);
}

void LinuxPlatform::WriteNewFile(const std::string& path, const std::string& bytes) {
    files_.WriteNew(path, bytes);
}

void LinuxPlatform::RemoveFile(const std::string& path) {
    files_.Remove(path);
}

std::uint32_t LinuxPlatform::GetTempFileNameA(const std::string& pathName,
                                              const std::string& prefixString, std::uint32_t unique,
                                              std::string& tempFileName) {
    return files_.MakeUniqueFile(pathName, prefixString, unique, tempFileName);
}

Handle LinuxPlatform::FindExecutableA(const std::string& /*file*/, const std::string& /*directory*/,
                                      std::string& result) {
    const std::string id = editorId_ ? *editorId_ : editor_.DefaultFor("image/bmp");
    std::string filled = id;
    filled.resize(std::max(result.size(), id.size() + 1), '\0');
    result = std::move(filled);
    return id.empty() ? kNoAssociation : kFound;
}

double LinuxPlatform::Launch(const std::string& program, const std::string& document,
                             int /*windowStyle*/) {
    // A signal that came while the overlay was taken down ends the run here:
    // an editor started now would only find its bitmap gone.
    if (const int signal = termination_.Take(); signal != 0) EndBySignal(signal);
    return static_cast<double>(editor_.Start(program, document));
}

Handle LinuxPlatform::OpenProcess(std::uint32_t /*desiredAccess*/, bool /*inheritHandle*/,
                                  std::uint32_t processId) {
    return editor_.Open(static_cast<pid_t>(processId));
}

std::uint32_t LinuxPlatform::WaitForSingleObject(Handle handle, std::uint32_t milliseconds) {
    ReleaseDisplay();
    for (;;) {
        const std::optional<std::uint32_t> result =
            editor_.Wait(handle, milliseconds, termination_.Fd());
        if (result) return *result;
        // The descriptor showed a signal that a thread letting it through
        // took first; that thread sends it again, so the wait goes on.
        const int signal = termination_.Take();
        if (signal != 0) EndBySignal(signal);
    }
}

bool LinuxPlatform::CloseHandle(Handle handle) {
    return editor_.Close(handle);
}

void LinuxPlatform::ReportUnhandledFailure(const Failure& failure) {
    PrepareMessage();
    const int number = static_cast<int>(failure.Number());
    std::fprintf(stderr, "vantrel: error %d: %s\n", number, failure.Description().c_str());
    std::fflush(stderr);
    try {
        ShowMessageDialog(
            "実行時エラー '" + std::to_string(number) + "':\n\n" + failure.Description(),
            "Vantrel");
    } catch (const Failure& dialog) {
        std::fprintf(stderr, "vantrel: (the message could not be shown: %s)\n",
                     dialog.Description().c_str());
    }
}

int LinuxPlatform::MsgBox(const std::string& prompt, int /*style*/, const std::string& title) {
    PrepareMessage();
    try {
        ShowMessageDialog(prompt, title.empty() ? std::string("Vantrel") : title);
    } catch (const Failure& dialog) {
        // Without a way to show it, the message still reaches the user.
        std::fprintf(stderr, "vantrel: %s (%s)\n", prompt.c_str(), dialog.Description().c_str());
    }
    return 1;  // OK
}

std::uint32_t LinuxPlatform::GetTickCount() {
    return static_cast<std::uint32_t>(NowMs());
}

void LinuxPlatform::PrepareEditor() {
    if (!editorId_) editorId_ = editor_.DefaultFor("image/bmp");
}

void LinuxPlatform::WaitForDisplay(int displayFd, int timeoutMs, bool overlayShown, int otherFd,
                                   short displayEvents) {
    const bool idleWork = overlayShown && !editorId_;
    const bool shortened = idleWork && (timeoutMs < 0 || timeoutMs > kIdleMs);
    // poll skips a negative descriptor: without otherFd it waits on two.
    pollfd ready[3] = {
        {displayFd, displayEvents, 0}, {termination_.Fd(), POLLIN, 0}, {otherFd, POLLIN, 0}};
    const int count = poll(ready, 3, shortened ? kIdleMs : timeoutMs);
    if (count < 0) return;  // a signal of another kind: the caller looks again
    if ((ready[1].revents & POLLIN) != 0) {
        const int signal = termination_.Take();
        if (signal != 0) EndBySignal(signal);
    }
    if (count == 0 && shortened) PrepareEditor();
}

// Ends at once, from inside whatever the program was doing: a message box,
// or the wait for the editor, which keeps running.
void LinuxPlatform::EndBySignal(int signal) {
    files_.RemoveWhatWasMade();
    std::fflush(nullptr);
    std::_Exit(128 + signal);
}

}  // namespace vantrel::posix
