#pragma once

#include <windows.h>

#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/win32/Accessible.h"
#include "platform/win32/Surface.h"

namespace vantrel::win32 {

// One control of a loaded window. Labels and the shape have no window of
// their own: the form paints them over its persistent image.
struct ControlState {
    ControlDesign design;
    float left = 0, top = 0, width = 0, height = 0;
    bool visible = false;
    std::string caption;
    HFONT font = nullptr;  // labels; null only when no font could be made
    Surface image;         // picture boxes
    bool timerEnabled = false;
};

// Where a label, shape or picture box stands, in whole client pixels.
RECT ControlRect(const ControlState& control);

struct WindowState {
    WindowId id = 0;
    HWND hwnd = nullptr;  // null once unloaded
    WindowEvents* owner = nullptr;
    WindowDesign design;
    SIZE designedOuter{};  // the outer size that gives the design's client size
    Surface image;         // the persistent image, when the design asks for one
    std::vector<std::unique_ptr<ControlState>> controls;
    bool escapeHotKey = false;  // Escape reaches it as a hot key while it lacks the keyboard
};

// The platform over the real Win32 API.
class Win32Platform final : public Platform {
  public:
    explicit Win32Platform(HINSTANCE instance);
    ~Win32Platform() override;
    Win32Platform(const Win32Platform&) = delete;
    Win32Platform& operator=(const Win32Platform&) = delete;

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
    float TwipsPerPixelX() override;
    float TwipsPerPixelY() override;

    Handle hDC(WindowId window) override;
    Handle hDC(ControlId picture) override;
    PixelView PersistentImage(ControlId picture) override;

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

    void DoEvents() override;

    std::string SettingsDirectory() override { return ProgramDirectory(); }
    std::string TemporaryDirectory() override { return ProgramDirectory(); }
    char PathSeparator() const override { return '\\'; }
    std::string ReadFileBytes(const std::string& path, std::size_t maxBytes) override;
    void WriteFileBytes(const std::string& path, const std::string& bytes) override;
    void WriteNewFile(const std::string& path, const std::string& bytes) override;
    void RemoveFile(const std::string& path) override;

    double Launch(const std::string& program, const std::string& document,
                  int windowStyle) override;
    int MsgBox(const std::string& prompt, int style, const std::string& title) override;

    std::uint32_t GetTickCount() override;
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

    // The window procedure's way in; never lets an exception out.
    LRESULT HandleMessage(WindowId id, HWND hwnd, UINT message, WPARAM wParam,
                          LPARAM lParam) noexcept;

  private:
    // The executable's directory: settings and temporary files live there.
    std::string ProgramDirectory();

    // Windows and controls (Win32Windows.cpp).
    WindowState& Loaded(WindowId window) const;
    ControlState& Control(ControlId control) const;
    ControlState& ControlOfKind(ControlId control, ControlKind kind) const;
    HWND CreateFormWindow(WindowState& state);
    void CreateControls(WindowState& state);
    void ApplyControlDesign(WindowState& state, int slot);
    void EnsureImageSize(WindowState& state);
    void ResizeControl(ControlId control, float width, float height);
    void MoveWindowPixels(WindowState& state, int x, int y, int width, int height, UINT flags);
    bool AnyWindowLoaded() const;
    // The persistent image whose device context this is, if it is one of ours.
    Surface* SurfaceOf(HDC dc) const;
    void BringToForeground(HWND hwnd);
    void ReleaseEscapeHotKey(WindowState& state) noexcept;
    void ReleaseWindow(WindowState& state) noexcept;

    // Labels, the shape and painting (Win32Paint.cpp).
    HFONT CreateLabelFont(const Font& font);
    static HFONT CreateMessageFont();
    void AutoSizeLabel(const WindowState& state, ControlState& label);
    void InvalidateControl(const WindowState& state, const ControlState& control);
    void Paint(WindowState& state);
    void PaintBackground(WindowState& state, HDC dc, const RECT& area);
    void PaintControls(const WindowState& state, HDC dc);
    bool OverVisibleLabel(const WindowState& state, float x, float y) const;
    std::vector<LabelText> VisibleLabels(WindowId window) const;
    LRESULT AnswerAccessibilityQuery(WindowState& state, WPARAM wParam, LPARAM lParam);

    // Messages and loops (Win32Platform.cpp).
    LRESULT Dispatch(WindowState& state, UINT message, WPARAM wParam, LPARAM lParam);
    void DeliverMouseDown(WindowState& state, std::int16_t button, WPARAM wParam, LPARAM lParam);
    void DeliverMouseMove(WindowState& state, WPARAM wParam, LPARAM lParam);
    void DeliverTimer(WindowState& state, WPARAM timerId);
    bool PumpOne(MSG& message);
    void RethrowPending();

    HINSTANCE instance_;
    ATOM windowClass_ = 0;
    int dpiX_ = 96;
    int dpiY_ = 96;
    WindowId nextId_ = 1;
    std::map<WindowId, std::unique_ptr<WindowState>> windows_;
    std::exception_ptr pending_;
    bool comStarted_ = false;  // only once an assistive tool has asked
};

}  // namespace vantrel::win32
