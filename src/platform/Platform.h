#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/Failure.h"

namespace vantrel {

// Operating-system handles (windows, device contexts, processes) as opaque numbers.
using Handle = std::intptr_t;

// A window's rectangle in screen pixels; right and bottom are exclusive.
struct RECT32 {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

// ---------------------------------------------------------------------------
// Design settings: what a window and its controls look like when loaded.
// ---------------------------------------------------------------------------

// A plain red-green-blue value or a system colour by its index.
struct Color {
    bool IsSystem = false;
    std::uint32_t Value = 0;  // 0x00RRGGBB, or the system colour index

    static constexpr Color Rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        return {false, (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b};
    }
    static constexpr Color System(int index) { return {true, static_cast<std::uint32_t>(index)}; }
};

// An empty Name asks for the toolkit's default font.
struct Font {
    std::string Name;
    double Size = 0;  // points
    int Weight = 400;
    bool Italic = false;
    bool Underline = false;
    bool Strikethrough = false;
    int Charset = 0;
};

enum class ControlKind { PictureBox, Shape, Label, Timer };

// Positions and sizes are pixels of the owning window.
struct ControlDesign {
    std::string Name;
    int Index = -1;  // position in a control array, -1 when not in one
    ControlKind Kind = ControlKind::Label;
    float Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = true;
    Color ForeColor;
    Color BackColor;
    bool TransparentBack = false;
    bool Border = false;
    bool PersistentDrawing = false;
    std::string Caption;  // labels
    bool AutoSize = false;
    bool CenterText = false;
    Font TextFont;
    int IntervalMs = 0;  // timers
    bool Enabled = false;
};

enum class BorderStyle { None, FixedToolWindow };

struct WindowDesign {
    std::string Name;
    std::string Caption;
    BorderStyle Border = BorderStyle::None;
    bool ControlBox = false;
    bool ShowInTaskbar = false;
    bool PersistentDrawing = false;
    bool HasIcon = false;  // carries the program's icon
    Color BackColor;
    int ClientWidth = 0;  // pixels at 96 dots per inch
    int ClientHeight = 0;
    std::vector<ControlDesign> Controls;  // a control is addressed by its slot here
};

// ---------------------------------------------------------------------------
// Events: a backend delivers input and timer ticks to the loaded window's owner.
// ---------------------------------------------------------------------------

using WindowId = int;  // 0 names no window

class WindowEvents {
  public:
    virtual ~WindowEvents() = default;
    // Set by the toolkit when it loads the window, before Form_Load runs.
    WindowId Window = 0;

    virtual void Form_Load() {}
    virtual void Form_KeyDown(std::int16_t /*KeyCode*/, std::int16_t /*Shift*/) {}
    virtual void Form_MouseDown(std::int16_t /*Button*/, std::int16_t /*Shift*/, float /*X*/,
                                float /*Y*/) {}
    virtual void Form_MouseMove(std::int16_t /*Button*/, std::int16_t /*Shift*/, float /*X*/,
                                float /*Y*/) {}
    // A tick of the timer control in the given slot of the window's design.
    virtual void Timer(int /*slot*/) {}
};

struct ControlId {
    WindowId Window = 0;
    int Slot = 0;
};

// The pixels of a persistent image: 0xXXRRGGBB (the top byte means nothing),
// rows top-down, Stride in pixels.
struct PixelView {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    const std::uint32_t* Pixels = nullptr;
    std::int32_t Stride = 0;
};

// ---------------------------------------------------------------------------
// The platform: a window toolkit and the Windows API functions the program
// calls. One backend per system implements it; the core knows nothing else.
//
// Every operation is called from the one user-interface thread. Failures are
// thrown as Failure. Outer window geometry and screen sizes are in the
// toolkit's length unit, 1/1440 inch; everything inside a window is pixels.
// ---------------------------------------------------------------------------

class Platform {
  public:
    virtual ~Platform() = default;

    // -- Start-up and end --------------------------------------------------
    // Handles events until no window is loaded.
    virtual void RunEventLoop() = 0;
    // The toolkit's report of a failure nobody caught; the process ends after it.
    virtual void ReportUnhandledFailure(const Failure& failure) = 0;

    // -- Windows -----------------------------------------------------------
    // Creates the window with its design settings, not shown, sets the
    // owner's Window to its id and runs the owner's Form_Load before returning.
    virtual WindowId LoadWindow(const WindowDesign& design, WindowEvents& owner) = 0;
    virtual void Show(WindowId window) = 0;
    // Modal flag 1, no owner window: returns once the window is hidden or unloaded.
    virtual void ShowModal(WindowId window) = 0;
    virtual void Hide(WindowId window) = 0;
    // Destroys the window with its controls and timers. Never fails.
    virtual void Unload(WindowId window) noexcept = 0;
    virtual bool IsLoaded(WindowId window) const = 0;

    // -- Window geometry ---------------------------------------------------
    // Outer geometry in length units.
    virtual void SetWindowWidth(WindowId window, float units) = 0;
    virtual void SetWindowHeight(WindowId window, float units) = 0;
    virtual void SetWindowTop(WindowId window, float units) = 0;
    virtual void SetWindowLeft(WindowId window, float units) = 0;
    // Inner size in the window's own scale (pixels).
    virtual float ScaleWidth(WindowId window) = 0;
    virtual float ScaleHeight(WindowId window) = 0;
    virtual Handle hWnd(WindowId window) = 0;

    // -- Screen metrics ----------------------------------------------------
    virtual float ScreenWidth() = 0;  // length units
    virtual float ScreenHeight() = 0;
    virtual float TwipsPerPixelX() = 0;
    virtual float TwipsPerPixelY() = 0;

    // -- Drawing surfaces: device contexts of persistent images ------------
    virtual Handle hDC(WindowId window) = 0;
    virtual Handle hDC(ControlId picture) = 0;
    virtual PixelView PersistentImage(ControlId picture) = 0;

    // -- Controls: labels, shape, picture box, timer -----------------------
    virtual float ControlLeft(ControlId control) = 0;
    virtual float ControlTop(ControlId control) = 0;
    virtual float ControlWidth(ControlId control) = 0;
    virtual float ControlHeight(ControlId control) = 0;
    virtual void SetControlLeft(ControlId control, float pixels) = 0;
    virtual void SetControlTop(ControlId control, float pixels) = 0;
    virtual void SetControlWidth(ControlId control, float pixels) = 0;
    virtual void SetControlHeight(ControlId control, float pixels) = 0;
    virtual void SetControlVisible(ControlId control, bool visible) = 0;
    virtual bool ControlVisible(ControlId control) = 0;
    virtual void SetCaption(ControlId label, const std::string& caption) = 0;
    virtual std::string Caption(ControlId label) = 0;
    virtual void SetTimerEnabled(ControlId timer, bool enabled) = 0;

    // -- Event pump --------------------------------------------------------
    // Handles the events already waiting, painting included, then returns.
    virtual void DoEvents() = 0;

    // -- Files -------------------------------------------------------------
    // Where the settings file lives, and where the temporary pair is made.
    // On Windows both are the executable's directory (a trailing separator
    // only at a drive's root); other systems keep them where their users
    // expect them. The settings folder exists when this returns, if it can.
    virtual std::string SettingsDirectory() = 0;
    virtual std::string TemporaryDirectory() = 0;
    // The character that separates a folder from a name in a path.
    virtual char PathSeparator() const = 0;
    // At most the first maxBytes bytes of a file, so no file can exhaust memory.
    virtual std::string ReadFileBytes(const std::string& path, std::size_t maxBytes) = 0;
    // Creates the file, or rewrites an existing one in place, keeping its
    // attributes (hidden, system) and whatever else the system keeps with it.
    virtual void WriteFileBytes(const std::string& path, const std::string& bytes) = 0;
    // Writes a file the program has just named beside its unique file. Where
    // other users could reach the folder, it is made exclusively: it fails
    // when the name exists, and never follows a link. A file it made and
    // could not fill (a full disk) is removed again before it fails.
    virtual void WriteNewFile(const std::string& path, const std::string& bytes) = 0;
    virtual void RemoveFile(const std::string& path) = 0;
    // Saves a picture box's persistent image as a Windows bitmap file.
    void SavePicture(ControlId picture, const std::string& path);

    // -- Process launcher --------------------------------------------------
    // Starts exactly `program`, as the association call named it, on the one
    // file `document`, in the system's native way: on Windows a command line
    // of both paths in quotes (never a search over prefixes of an unquoted
    // path), elsewhere an argument list with no shell. Returns the process id.
    // An empty program, or one that cannot be started, fails.
    virtual double Launch(const std::string& program, const std::string& document,
                          int windowStyle) = 0;

    // -- Message box -------------------------------------------------------
    virtual int MsgBox(const std::string& prompt, int style, const std::string& title) = 0;

    // -- Windows API: kernel32, user32, gdi32, shell32 ---------------------
    // Named after the Windows functions whose contract they keep. Texts are
    // UTF-8 here, and each backend passes them to its system in that system's
    // own form (UTF-16 on Windows), so no path ever turns into another one.
    // A result buffer comes back at least as long as it went in, NUL-padded.
    //
    // SetWindowPos with PosShowWindow makes the window visible, topmost, the
    // foreground window and the one that gets the keyboard. Where the system
    // may refuse the foreground, the window still gets Escape; where input
    // needs grabs, they are taken here, and it fails when another client
    // holds them.
    // GetTempFileNameA makes no file and returns 0 for a folder longer than
    // the system's call takes (api::MaxTempFolder characters on Windows). ReleaseDC never fails:
    // releasing cannot be left undone.
    virtual std::uint32_t GetTickCount() = 0;
    virtual Handle GetDesktopWindow() = 0;
    virtual Handle GetDC(Handle window) = 0;
    virtual int ReleaseDC(Handle window, Handle dc) noexcept = 0;
    virtual bool GetWindowRect(Handle window, RECT32& rect) = 0;
    virtual bool BitBlt(Handle destination, int x, int y, int width, int height, Handle source,
                        int sourceX, int sourceY, std::uint32_t rop) = 0;
    virtual bool SetWindowPos(Handle window, Handle insertAfter, int x, int y, int cx, int cy,
                              std::uint32_t flags) = 0;
    virtual std::uint32_t GetTempFileNameA(const std::string& pathName,
                                           const std::string& prefixString, std::uint32_t unique,
                                           std::string& tempFileName) = 0;
    virtual Handle FindExecutableA(const std::string& file, const std::string& directory,
                                   std::string& result) = 0;
    virtual Handle OpenProcess(std::uint32_t desiredAccess, bool inheritHandle,
                               std::uint32_t processId) = 0;
    virtual std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds) = 0;
    virtual bool CloseHandle(Handle handle) = 0;
};

}  // namespace vantrel
