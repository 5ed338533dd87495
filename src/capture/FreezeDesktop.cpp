#include "capture/frmMain.h"
#include "capture/frmTimer.h"
#include "common/Numbers.h"
#include "platform/ApiConstants.h"

namespace vantrel {
namespace {

// The desktop's device context is given back once the copy is done, or when
// a failure abandons the freeze before it.
class DesktopDC {
  public:
    DesktopDC(Platform& platform, Handle desktop)
        : platform_(platform), desktop_(desktop), dc_(platform.GetDC(desktop)) {}
    ~DesktopDC() { platform_.ReleaseDC(desktop_, dc_); }
    DesktopDC(const DesktopDC&) = delete;
    DesktopDC& operator=(const DesktopDC&) = delete;
    Handle get() const { return dc_; }

  private:
    Platform& platform_;
    Handle desktop_;
    Handle dc_;
};

}  // namespace

// Copies the desktop into the overlay's persistent image in one block and
// puts the overlay over the screen, so that the screen looks frozen.
void frmMain::FreezeDesktop() {
    ScreenWidthPx =
        RoundToInt32(static_cast<double>(platform_.ScreenWidth()) / platform_.TwipsPerPixelX());
    ScreenHeightPx =
        RoundToInt32(static_cast<double>(platform_.ScreenHeight()) / platform_.TwipsPerPixelY());

    if (DelayMs > 0) {
        frmTimer countdown(platform_);
        countdown.Load();
        countdown.WaitTime = DelayMs;
        platform_.SetTimerEnabled(countdown.TMC(), true);
        platform_.ShowModal(countdown.Window);
    }
    platform_.DoEvents();

    {
        const Handle desktop = platform_.GetDesktopWindow();
        const DesktopDC desktopDC(platform_, desktop);
        RECT32 bounds;
        platform_.GetWindowRect(desktop, bounds);

        // One pixel short of the desktop each way.
        const std::int32_t widthPx = CheckedSub(CheckedSub(bounds.right, bounds.left), 1);
        const std::int32_t heightPx = CheckedSub(CheckedSub(bounds.bottom, bounds.top), 1);
        platform_.SetWindowWidth(Window, static_cast<float>(widthPx) * platform_.TwipsPerPixelX());
        platform_.SetWindowHeight(Window,
                                  static_cast<float>(heightPx) * platform_.TwipsPerPixelY());
        platform_.SetWindowTop(Window, 0);
        platform_.SetWindowLeft(Window, 0);

        const Handle image = platform_.hDC(Window);
        const std::int32_t innerWidth = RoundToInt32(platform_.ScaleWidth(Window));
        const std::int32_t innerHeight = RoundToInt32(platform_.ScaleHeight(Window));
        platform_.BitBlt(image, 0, 0, innerWidth, innerHeight, desktopDC.get(), bounds.left,
                         bounds.top, api::SourceCopy);
    }  // the desktop's device context goes back as soon as the copy is done

    platform_.SetWindowPos(platform_.hWnd(Window), api::TopmostWindow, 0, 0, 0, 0,
                           api::PosNoSize | api::PosNoMove | api::PosShowWindow);
}

}  // namespace vantrel
