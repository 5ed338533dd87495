#pragma once

#include <poll.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/linux/ControlModel.h"
#include "platform/linux/Editor.h"
#include "platform/linux/Files.h"
#include "platform/linux/Termination.h"

namespace vantrel::posix {

// What every Linux display backend shares: the files and their places, the
// temporary pair, the editor with its wait, the clock, and the end on
// SIGTERM, SIGINT or SIGHUP. The contract's calls named after Windows
// functions are answered here in Linux terms, so a display backend only
// brings windows, drawing, input and the message box.
//
// A backend derives from this class, implements the rest of Platform, and:
// - waits for its display's events through WaitForDisplay, never its own
//   poll, so that a signal is taken while a window of ours is up and the
//   editor's look-up can use the idle time;
// - may override ReleaseDisplay.
//
// From the moment the temporary files are first asked for, the three
// signals are held back and taken in the program's waits: the files and the
// private folder are removed and the program ends with 128 + the signal's
// number, leaving the editor running.
class LinuxPlatform : public Platform {
  public:
    LinuxPlatform() = default;
    ~LinuxPlatform() override = default;
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    std::string SettingsDirectory() override;
    std::string TemporaryDirectory() override;
    char PathSeparator() const override { return '/'; }
    std::string ReadFileBytes(const std::string& path, std::size_t maxBytes) override;
    void WriteFileBytes(const std::string& path, const std::string& bytes) override;
    void WriteNewFile(const std::string& path, const std::string& bytes) override;
    void RemoveFile(const std::string& path) override;

    // The desktop id of the default application for image/bmp stands for the
    // program; Launch starts it on the file through GIO, as a direct child.
    double Launch(const std::string& program, const std::string& document,
                  int windowStyle) override;

    std::uint32_t GetTickCount() override;
    std::uint32_t GetTempFileNameA(const std::string& pathName, const std::string& prefixString,
                                   std::uint32_t unique, std::string& tempFileName) override;
    Handle FindExecutableA(const std::string& file, const std::string& directory,
                           std::string& result) override;
    Handle OpenProcess(std::uint32_t desiredAccess, bool inheritHandle,
                       std::uint32_t processId) override;
    // Waits for the editor and then for any process it handed the bitmap to.
    std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds) override;
    bool CloseHandle(Handle handle) override;

    // Messages: on stderr always, and in a window of the program's own when
    // the display can still show one.
    void ReportUnhandledFailure(const Failure& failure) override;
    int MsgBox(const std::string& prompt, int style, const std::string& title) override;

    // Controls: where they stand, what they show and their timers are kept
    // here; what they look like is the backend's (the hooks below).
    float ControlLeft(ControlId control) override;
    float ControlTop(ControlId control) override;
    float ControlWidth(ControlId control) override;
    float ControlHeight(ControlId control) override;
    void SetControlLeft(ControlId control, float pixels) override;
    void SetControlTop(ControlId control, float pixels) override;
    void SetControlWidth(ControlId control, float pixels) override;
    void SetControlHeight(ControlId control, float pixels) override;
    void SetControlVisible(ControlId control, bool visible) override;
    bool ControlVisible(ControlId control) override;
    void SetCaption(ControlId label, const std::string& caption) override;
    std::string Caption(ControlId label) override;
    void SetTimerEnabled(ControlId timer, bool enabled) override;

  protected:
    // A control of a loaded window; fails as an invalid call for any other.
    virtual ControlModel& ControlAt(ControlId control) = 0;
    virtual bool WindowVisible(WindowId window) = 0;
    // Marks the pixels the control covers now to be painted again.
    virtual void RepaintControl(WindowId window, const ControlModel& control) = 0;
    // Sets an auto-size label's width and height from its caption.
    virtual void SizeLabel(WindowId window, ControlModel& label) = 0;

    // Shows the message until the user closes it.
    virtual void ShowMessageDialog(const std::string& text, const std::string& title) = 0;
    // Makes the display ready for a message window before it is shown.
    virtual void PrepareMessage() {}

    void ResizeControl(ControlId control, float width, float height);

    // Called once, before the editor wait, which may last for hours: what is
    // still queued (the overlay's unmapping) reaches the screen first, since
    // nothing is drawn while the program waits; then every pixel the backend
    // holds goes, and the connection to the display too where nothing after
    // the wait needs it. Only the end of the run comes after: Unload, the
    // event loop's end and the destructor must cope with a released display,
    // and a message asked for then goes to standard error alone.
    virtual void ReleaseDisplay() {}

    // The one wait of a display backend: until displayFd is ready for
    // displayEvents, otherFd (a descriptor of a library working beside the
    // display; -1: none) is readable, or timeoutMs (-1: no limit) has
    // passed, and always for the three signals, which end the run here. It
    // may return early, so callers loop. With overlayShown (the frozen
    // screen is up, waiting for the user), the editor's look-up is done here
    // once nothing has come for a moment.
    void WaitForDisplay(int displayFd, int timeoutMs, bool overlayShown, int otherFd = -1,
                        short displayEvents = POLLIN);
    // Looks up the editor ahead of FindExecutableA, which then answers at
    // once. WaitForDisplay calls it; only the first call does anything.
    void PrepareEditor();

  private:
    class Host;  // a window as its controls' bookkeeping sees it
    ControlModel& ControlOfKind(ControlId control, ControlKind kind);

    [[noreturn]] void EndBySignal(int signal);

    Files files_;
    Editor editor_;
    Termination termination_;
    std::optional<std::string> editorId_;  // looked up ahead
};

}  // namespace vantrel::posix
