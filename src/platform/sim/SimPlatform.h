#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace vantrel::sim {

// An image of 0x00RRGGBB pixels, rows top-down.
struct Image {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::uint32_t> Pixels;

    void Resize(std::int32_t width, std::int32_t height, std::uint32_t fill);
    std::uint32_t At(std::int32_t x, std::int32_t y) const {
        return Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) +
                      static_cast<std::size_t>(x)];
    }
    PixelView View() const { return {Width, Height, Pixels.data(), Width}; }
};

// A pixel value that tells where on the desktop it came from.
std::uint32_t PatternPixel(std::int32_t x, std::int32_t y);

struct SimControl {
    ControlDesign Design;
    float Left = 0, Top = 0, Width = 0, Height = 0;
    bool Visible = false;
    std::string Caption;
    bool Enabled = false;
    Image Picture;  // picture boxes only
};

struct SimWindow {
    WindowDesign Design;
    WindowEvents* Owner = nullptr;
    bool Loaded = false;
    bool Visible = false;
    bool Topmost = false;
    std::int32_t LeftPx = 0, TopPx = 0, WidthPx = 0, HeightPx = 0;
    Image Persistent;
    std::vector<SimControl> Controls;
};

struct SimProcess {
    std::uint32_t Pid = 0;
    std::string Program;
    std::string Document;  // the one file it was started on
    int WindowStyle = 0;
    bool Ended = false;
};

// Windows' file attributes that a path's permission bits cannot hold.
struct FileAttributes {
    bool Hidden = false;
    bool System = false;
    bool operator==(const FileAttributes&) const = default;
};

struct MessageBoxCall {
    std::string Prompt;
    int Style = 0;
    std::string Title;
};

// An in-memory desktop for unit tests: a screen of pixels, a clock, windows
// with controls, queued user input, and real files below a temporary folder
// that stands for the Windows drives ("C:\Tools\x" lies at Root()/C/Tools/x).
// Calls whose order matters are written to Trace.
class SimPlatform : public Platform {
  public:
    explicit SimPlatform(std::string programDirectory = "C:\\Tools");
    ~SimPlatform() override;
    SimPlatform(const SimPlatform&) = delete;
    SimPlatform& operator=(const SimPlatform&) = delete;

    // -- The scenario --------------------------------------------------------
    Image Screen;                           // the desktop, 1024 x 768 of PatternPixel at first
    float TwipsPerPixel = 15;               // both directions
    std::optional<float> ScreenWidthUnits;  // instead of the screen's own size
    std::optional<RECT32> DesktopRect;      // instead of the screen's own rectangle
    std::uint32_t Clock = 0;                // what GetTickCount answers
    std::vector<std::uint32_t> TickGaps;  // milliseconds before each timer tick, then the interval
    int ModalTickLimit = 1000000;  // after that many ticks the modal window is closed from outside
    std::function<std::pair<float, float>(const std::string&)> LabelSize;  // 170 x 27 at first
    std::string BitmapAssociation;         // the editor for .bmp files; empty: none
    std::vector<std::string> Programs;     // program files that exist and can be started
    bool EditorEndsAtOnce = false;         // hands the file on and ends before it is waited for
    std::vector<std::string> Undeletable;  // files whose deletion fails
    std::function<bool(const std::string&)> RefuseWrite;  // a write to this path fails
    // Room left on the disk: a write that does not fit stores what fits and fails.
    std::optional<std::size_t> FreeBytes;
    std::vector<std::string> FailNextCall;  // the next call of each named operation fails
    std::function<void(const SimProcess&)> WhileEditorRuns;
    std::function<void(const MessageBoxCall&)> WhileMessageBoxOpen;
    std::function<void(int tick)> WhileModalTicks;  // before each tick of a modal window

    // -- User input, delivered in order by the event loop --------------------
    void QueueMouseDown(std::int16_t button, std::int16_t shift, float x, float y);
    void QueueMouseUp(std::int16_t button, std::int16_t shift, float x, float y);
    void QueueMouseMove(std::int16_t button, std::int16_t shift, float x, float y);
    void QueueKeyDown(std::int16_t keyCode, std::int16_t shift);
    // The user clicks into another program's window: it gets the keyboard.
    void FocusAnotherProgram();

    // -- What happened ---------------------------------------------------------
    std::vector<std::string> Trace;
    std::vector<SimProcess> Processes;
    std::vector<MessageBoxCall> MessageBoxes;
    std::vector<Failure> ReportedFailures;

    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path HostPath(const std::string& windowsPath) const;
    bool FileExists(const std::string& windowsPath) const;
    std::string FileBytes(const std::string& windowsPath) const;
    void WriteFile(const std::string& windowsPath, const std::string& bytes);
    void SetReadOnly(const std::string& windowsPath);
    void SetAttributes(const std::string& windowsPath, FileAttributes attributes);
    FileAttributes Attributes(const std::string& windowsPath) const;
    WindowId Focused() const { return focused_; }  // 0: another program has the keyboard
    bool AnyWindowLoaded() const;
    const SimWindow* WindowNamed(
        const std::string& name) const;  // the last one loaded by that name
    const SimControl& Control(ControlId id) const;
    std::size_t TraceIndex(const std::string& prefix, std::size_t from = 0) const;  // npos if none

    // -- The platform --------------------------------------------------------
    void RunEventLoop() override;
    void ReportUnhandledFailure(const Failure& failure) override;
    WindowId LoadWindow(const WindowDesign& design, WindowEvents& owner) override;
    void Show(WindowId window) override;
    void ShowModal(WindowId window) override;
    void Hide(WindowId window) override;
    void Unload(WindowId window) noexcept override;
    bool IsLoaded(WindowId window) const override;
    void SetWindowWidth(WindowId window, float units) override;
    void SetWindowHeight(WindowId window, float units) override;
    void SetWindowTop(WindowId window, float units) override;
    void SetWindowLeft(WindowId window, float units) override;
    float ScaleWidth(WindowId window) override;
    float ScaleHeight(WindowId window) override;
    Handle hWnd(WindowId window) override;
    float ScreenWidth() override;
    float ScreenHeight() override;
    float TwipsPerPixelX() override { return TwipsPerPixel; }
    float TwipsPerPixelY() override { return TwipsPerPixel; }
    Handle hDC(WindowId window) override;
    Handle hDC(ControlId picture) override;
    PixelView PersistentImage(ControlId picture) override;
    float ControlLeft(ControlId control) override { return Control(control).Left; }
    float ControlTop(ControlId control) override { return Control(control).Top; }
    float ControlWidth(ControlId control) override { return Control(control).Width; }
    float ControlHeight(ControlId control) override { return Control(control).Height; }
    void SetControlLeft(ControlId control, float pixels) override;
    void SetControlTop(ControlId control, float pixels) override;
    void SetControlWidth(ControlId control, float pixels) override;
    void SetControlHeight(ControlId control, float pixels) override;
    void SetControlVisible(ControlId control, bool visible) override;
    bool ControlVisible(ControlId control) override { return Control(control).Visible; }
    void SetCaption(ControlId label, const std::string& caption) override;
    std::string Caption(ControlId label) override { return Control(label).Caption; }
    void SetTimerEnabled(ControlId timer, bool enabled) override;
    void DoEvents() override;
    std::string SettingsDirectory() override { return programDirectory_; }
    std::string TemporaryDirectory() override { return programDirectory_; }
    char PathSeparator() const override { return '\\'; }
    std::string ReadFileBytes(const std::string& path, std::size_t maxBytes) override;
    void WriteFileBytes(const std::string& path, const std::string& bytes) override;
    void WriteNewFile(const std::string& path, const std::string& bytes) override;
    void RemoveFile(const std::string& path) override;
    double Launch(const std::string& program, const std::string& document,
                  int windowStyle) override;
    int MsgBox(const std::string& prompt, int style, const std::string& title) override;
    std::uint32_t GetTickCount() override { return Clock; }
    Handle GetDesktopWindow() override;
    Handle GetDC(Handle window) override;
    int ReleaseDC(Handle window, Handle dc) noexcept override;
    bool GetWindowRect(Handle window, RECT32& rect) override;
    bool BitBlt(Handle destination, int x, int y, int width, int height, Handle source, int sourceX,
                int sourceY, std::uint32_t rop) override;
    bool SetWindowPos(Handle window, Handle insertAfter, int x, int y, int cx, int cy,
                      std::uint32_t flags) override;
    std::uint32_t GetTempFileNameA(const std::string& pathName, const std::string& prefixString,
                                   std::uint32_t unique, std::string& tempFileName) override;
    Handle FindExecutableA(const std::string& file, const std::string& directory,
                           std::string& result) override;
    Handle OpenProcess(std::uint32_t desiredAccess, bool inheritHandle,
                       std::uint32_t processId) override;
    std::uint32_t WaitForSingleObject(Handle handle, std::uint32_t milliseconds) override;
    bool CloseHandle(Handle handle) override;

  private:
    struct InputEvent {
        enum Kind { MouseDown, MouseUp, MouseMove, KeyDown } What;
        std::int16_t Code;
        std::int16_t Shift;
        float X, Y;
    };

    SimWindow& WindowAt(WindowId id);
    const SimWindow& WindowAt(WindowId id) const;
    SimControl& ControlAt(ControlId id);
    std::string ControlName(ControlId id) const;
    Image* ImageOf(Handle dc);
    SimWindow* InputTarget();
    void Deliver(const InputEvent& event);
    void DeliverKey(const InputEvent& event);
    void DeliverMouse(const InputEvent& event);
    void DeliverWaitingInput();
    void TakeFocus(SimWindow& window);
    void LoseFocus(WindowId window);
    bool OverVisibleLabel(const SimWindow& window, float x, float y) const;
    void TickTimers(WindowId window);
    void ResizeImage(SimWindow& window);
    void Record(std::string entry);
    void WriteIntoBuffer(const std::string& text, std::string& buffer) const;

    std::string programDirectory_;
    std::filesystem::path root_;
    std::vector<SimWindow> windows_;  // WindowId n is windows_[n - 1]
    std::vector<InputEvent> input_;
    std::uint32_t nextTempNumber_ = 1;
    WindowId focused_ = 0;
    std::map<std::filesystem::path, FileAttributes> attributes_;
};

}  // namespace vantrel::sim
