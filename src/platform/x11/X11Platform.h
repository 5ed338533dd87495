#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/linux/ControlModel.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/PixelFormat.h"
#include "platform/linux/WindowTable.h"
#include "platform/x11/X11Text.h"

namespace vantrel::x11 {

// One control of a loaded window. Labels and the shape have no X window of
// their own: they are painted over the window's picture on every Expose.
struct ControlState : posix::ControlModel {
    xcb_pixmap_t image = 0;  // picture boxes: their persistent image
    int imageWidth = 0, imageHeight = 0;
    std::vector<std::uint32_t> pixels;        // the last image read back
    std::optional<PixelRect> paintedOutline;  // shapes: the outline now on the screen
};

struct WindowState : posix::WindowModel<ControlState> {
    xcb_window_t window = 0;  // 0 once unloaded
    bool Loaded() const { return window != 0; }
    bool overlay = false;  // borderless: unmanaged, takes input by grabs
    bool grabbed = false;
    bool framed = false;                           // a window manager has put it into a frame
    int left = 0, top = 0, width = 0, height = 0;  // client area, pixels
    xcb_pixmap_t image = 0;                        // the persistent image
    int imageWidth = 0, imageHeight = 0;
    std::vector<PixelRect> dirty;  // to be painted again before the next wait
};

// An area of the screen being watched until it has been drawn over.
struct ScreenWatch {
    std::uint32_t damage = 0;
    PixelRect area;               // root coordinates
    std::vector<bool> uncovered;  // per pixel of the area, row by row
    std::size_t left = 0;         // pixels not drawn yet
    std::uint16_t since = 0;      // the sequence number of the taking down
};

// The platform over X11: XCB for windows, pictures, text and input. Files
// and the editor are the Linux layer's.
class X11Platform final : public posix::LinuxPlatform {
  public:
    // Takes the open connection over and closes it at the end.
    X11Platform(xcb_connection_t* connection, int screen);
    ~X11Platform() override;
    X11Platform(const X11Platform&) = delete;
    X11Platform& operator=(const X11Platform&) = delete;

    void RunEventLoop() override;

    WindowId LoadWindow(const WindowDesign& design, WindowEvents& owner) override;
    void Show(WindowId window) override;
    void ShowModal(WindowId window) override;
    void Hide(WindowId window) override;
    void Unload(WindowId window) noexcept override;
    bool IsLoaded(WindowId window) const override { return windows_.IsLoaded(window); }

    void SetWindowWidth(WindowId window, float units) override;
    void SetWindowHeight(WindowId window, float units) override;
    void SetWindowTop(WindowId window, float units) override;
    void SetWindowLeft(WindowId window, float units) override;
    float ScaleWidth(WindowId window) override;
    float ScaleHeight(WindowId window) override;
    Handle hWnd(WindowId window) override;

    float ScreenWidth() override;
    float ScreenHeight() override;
    float TwipsPerPixelX() override { return twipsPerPixel_; }
    float TwipsPerPixelY() override { return twipsPerPixel_; }

    Handle hDC(WindowId window) override;
    Handle hDC(ControlId picture) override;
    PixelView PersistentImage(ControlId picture) override;

    void DoEvents() override;

    Handle GetDesktopWindow() override;
    Handle GetDC(Handle window) override;
    int ReleaseDC(Handle window, Handle dc) noexcept override;
    bool GetWindowRect(Handle window, RECT32& rect) override;
    bool BitBlt(Handle destination, int x, int y, int width, int height, Handle source, int sourceX,
                int sourceY, std::uint32_t rop) override;
    bool SetWindowPos(Handle window, Handle insertAfter, int x, int y, int cx, int cy,
                      std::uint32_t flags) override;

  private:
    void ReleaseDisplay() override;
    void PrepareMessage() override { ReleaseStrayGrabs(); }
    posix::ControlModel& ControlAt(ControlId control) override { return windows_.Control(control); }
    bool WindowVisible(WindowId window) override { return windows_.Loaded(window).visible; }
    void RepaintControl(WindowId window, const posix::ControlModel& control) override;
    void SizeLabel(WindowId window, posix::ControlModel& label) override;

    // Windows and controls (X11Windows.cpp).
    WindowState* ByXWindow(xcb_window_t window) const;
    void CreateXWindow(WindowState& state);
    void DescribeManagedWindow(const WindowState& state);
    void EnsureWindowImage(WindowState& state);
    void EnsurePictureImage(ControlState& picture);
    posix::PixelLayout ReadablePixelLayout() const;
    std::string VisualClassName() const;
    void MoveResize(WindowState& state);
    void MapWindow(WindowState& state);
    void TakeInput(WindowState& state);
    void TakeInputOrWithdraw(WindowState& state);
    void ReleaseInput(WindowState& state) noexcept;
    void AskForEarlyGrab();
    void SettleEarlyGrab() noexcept;
    void ReleaseStrayGrabs() noexcept;
    WindowState* GrabbingWindow() const;
    void ReleaseWindow(WindowState& state) noexcept;
    PixelRect RootArea();
    void FreeImages(WindowState& state) noexcept;
    int Scaled(double designPixels) const;

    // Settling after a window is taken down (X11Settle.cpp).
    std::optional<ScreenWatch> WatchArea(xcb_window_t window);
    bool DamageAvailable();
    void WaitUntilRepainted(ScreenWatch& watch);
    static void Cover(ScreenWatch& watch, const PixelRect& drawn);

    // Painting (X11Paint.cpp).
    std::uint32_t PixelOf(const Color& color) const;
    std::uint32_t RgbOf(std::uint32_t pixel) const;
    std::uint32_t IndexedPixel(std::uint32_t rgb) const;
    void Invalidate(WindowState& state, const PixelRect& area);
    void InvalidateControl(WindowState& state, const posix::ControlModel& control);
    void PaintPending();
    void PaintPending(WindowState& state);
    void NoteOutlinesOnScreen(WindowState& state);
    void Paint(WindowState& state, const PixelRect& area);
    void PaintControl(const WindowState& state, const ControlState& control, const PixelRect& area);
    Font LabelFont(const ControlDesign& design) const;

    // Events and loops (X11Platform.cpp).
    using EventPtr = std::unique_ptr<xcb_generic_event_t, void (*)(void*)>;
    // The next event, or none when only timers were due (they have run).
    EventPtr NextEvent();
    EventPtr TakeWaitingEvent();
    EventPtr LatestMotion(EventPtr event);
    xcb_window_t FrameOf(xcb_window_t window);
    void WaitUntilUnmapped(xcb_window_t frame);
    void WaitAndDispatch(std::optional<xcb_window_t> modal);
    void CheckConnection() const;
    void Dispatch(xcb_generic_event_t& event, std::optional<xcb_window_t> modal);
    void DispatchToWindow(WindowState& state, xcb_generic_event_t& event);
    std::int16_t VirtualKey(xcb_keycode_t keycode);

    // The message dialog (X11Dialog.cpp).
    void ShowMessageDialog(const std::string& text, const std::string& title) override;

    // Window properties (X11Windows.cpp).
    xcb_atom_t Atom(const std::string& name);
    void SetText(xcb_window_t window, xcb_atom_t property, const std::string& utf8);
    void SetTitle(xcb_window_t window, const std::string& utf8);
    void SetCardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                      const std::vector<std::uint32_t>& values);
    void SetFixedSize(xcb_window_t window, int width, int height, bool placed);

    // Closed last, after the fonts and windows that live on it, or at the
    // editor wait (ReleaseDisplay): null from then on.
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connectionOwner_;
    xcb_connection_t* connection_;
    xcb_screen_t* screen_;  // part of the connection's setup
    xcb_visualtype_t* visual_ = nullptr;
    mutable std::map<std::uint32_t, std::uint32_t> indexedPixels_;  // colour-map entries by RGB
    xcb_gcontext_t copyGc_ = 0;                                     // copies include child windows
    xcb_gcontext_t paintGc_ = 0;  // outlines and fills, clipped per paint
    double dpi_;
    float twipsPerPixel_;
    Text text_;
    posix::WindowTable<WindowState> windows_;
    std::vector<xcb_keysym_t> keysyms_;  // the keyboard map, read at the first key
    int keysymsPerKeycode_ = 0;
    std::uint8_t minKeycode_ = 0;
    std::map<std::string, xcb_atom_t> atoms_;
    std::deque<EventPtr> deferred_;  // put aside by a wait for one event
    // Both grabs are asked for on the root as soon as the desktop is read, so
    // that input is held while the server still copies and paints the screen;
    // the overlay takes them over once it is shown.
    struct EarlyGrab {
        xcb_grab_pointer_cookie_t pointer;
        xcb_grab_keyboard_cookie_t keyboard;
    };
    std::optional<EarlyGrab> earlyGrab_;
    bool damageChecked_ = false;  // the DAMAGE extension, asked for once
    bool damagePresent_ = false;
    std::uint8_t damageEvent_ = 0;
};

}  // namespace vantrel::x11
