#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "platform/linux/ControlModel.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/TextRaster.h"
#include "platform/linux/WindowTable.h"
#include "platform/wayland/CaptureSource.h"
#include "platform/wayland/Connection.h"
#include "platform/wayland/Input.h"
#include "platform/wayland/Surfaces.h"

namespace vantrel::wayland {

// One control of a loaded window, painted by the program into its window.
struct ControlState : posix::ControlModel {
    // Picture boxes: their persistent image, 0x00RRGGBB; empty until drawn
    // on, its back colour meanwhile, or while `view` holds it.
    std::vector<std::uint32_t> image;
    int imageWidth = 0, imageHeight = 0;
    // A copy of a part of the frozen picture that needs none: the part itself.
    std::optional<PictureView> view;
};

struct WindowState : posix::WindowModel<ControlState> {
    bool loaded = true;
    bool Loaded() const { return loaded; }
    bool overlay = false;  // borderless: the frozen screen over every output
    double scale = 1;      // its pixels per design pixel
    int left = 0, top = 0, width = 0, height = 0;  // inside, its pixels
    // The persistent image, 0x00RRGGBB; empty until drawn on, its back colour
    // meanwhile, or while `frozen` holds it.
    std::vector<std::uint32_t> image;
    int imageWidth = 0, imageHeight = 0;
    // The overlay's image as the frozen desktop itself, shared rather than
    // copied, its pixel (0, 0) at (frozenX, frozenY) of the picture.
    std::shared_ptr<const DesktopPicture> frozen;
    int frozenX = 0, frozenY = 0;
    std::vector<std::unique_ptr<OverlaySurface>> surfaces;  // the overlay's, one per output
    std::vector<std::size_t> outputOf;                      // the layout's output of each
    std::unique_ptr<Toplevel> toplevel;                     // a framed window's
    bool dirty = false;                                     // a framed window to paint again
};

// The platform on a Wayland compositor: surfaces painted by the program in
// shared memory, the screen read through a capture source, input from the
// seat. The overlay's pixels are the picture's: true pixels of the outputs.
class WaylandPlatform final : public posix::LinuxPlatform {
  public:
    WaylandPlatform(std::unique_ptr<Connection> connection, std::unique_ptr<CaptureSource> capture,
                    OverlayRoleMaker overlayRole, bool overlayCoversOutputs = false,
                    ForcedFraming forcedFraming = ForcedFraming::None);
    ~WaylandPlatform() override;
    WaylandPlatform(const WaylandPlatform&) = delete;
    WaylandPlatform& operator=(const WaylandPlatform&) = delete;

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
    float TwipsPerPixelX() override { return TwipsPerPixel(); }
    float TwipsPerPixelY() override { return TwipsPerPixel(); }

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

  protected:
    void ReleaseDisplay() override;
    posix::ControlModel& ControlAt(ControlId control) override { return windows_.Control(control); }
    bool WindowVisible(WindowId window) override { return windows_.Loaded(window).visible; }
    void RepaintControl(WindowId window, const posix::ControlModel& control) override;
    void SizeLabel(WindowId window, posix::ControlModel& label) override;

  private:
    // Windows (WaylandWindows.cpp).
    WindowState* ByHandle(Handle window) const;
    void ShowOverlay(WindowState& state);
    void ReshowOverlay(WindowState& state);
    void ShowFramed(WindowState& state);
    std::unique_ptr<Toplevel> MakeToplevel(const std::string& title, int logicalWidth,
                                           int logicalHeight);
    Framing ChooseFraming();
    bool StartDecor();
    void HideOverlay(WindowState& state);
    void ThrowIfOverlayLost(const WindowState& state);
    void ReleaseWindow(WindowState& state) noexcept;
    int Scaled(const WindowState& state, double designPixels) const;
    float TwipsPerPixel() const;

    // Pictures (WaylandImages.cpp).
    struct ImageRef {
        const std::uint32_t* pixels = nullptr;  // rows `stride` apart
        std::uint32_t* writable = nullptr;      // the same, when they may be drawn on
        int stride = 0;
        const DesktopPicture* picture = nullptr;  // or read from a frozen desktop
        int pictureX = 0, pictureY = 0;           // where the image's (0, 0) lies in it
        int width = 0, height = 0;
        WindowState* shownIn = nullptr;  // a visible window showing it
    };
    std::optional<ImageRef> ImageOfHandle(Handle dc, bool forWriting);
    WindowState* WindowOfImageHandle(Handle dc);
    ControlState* PictureBoxOfImageHandle(Handle dc);
    bool Adopt(WindowState& window, int x, int y, int width, int height, int sourceX, int sourceY);
    static bool AdoptView(ControlState& picture, int x, int y, int width, int height,
                          const ImageRef& from, int sourceX, int sourceY);
    void EnsureWindowImage(WindowState& state);
    void MakeImagePlain(WindowState& state);
    void EnsurePictureImage(ControlState& picture);
    static void MakePicturePlain(ControlState& picture);

    // Painting (WaylandPaint.cpp).
    void Invalidate(WindowState& state, const PixelRect& area);
    void InvalidateControl(WindowState& state, const posix::ControlModel& control);
    std::vector<PixelRect> DrawnAreas(const WindowState& state) const;
    void PaintFramed(WindowState& state, posix::RasterTarget& target);
    void PaintControls(const WindowState& state, posix::RasterTarget& target,
                       const SheetPlace& onTarget, const PixelRect& clip);
    void PresentAll();
    void MeasureLabel(const WindowState& state, posix::ControlModel& label);
    void EnsureMeasured(const WindowState& state, ControlState& control);
    void MeasureWaitingLabels();

    // Events and loops (WaylandPlatform.cpp).
    // The connection; fails once it has been let go for the editor wait.
    Connection& Live();
    void WaitAndDispatch(int mostMs = -1);
    bool OverlayShown() const;
    void HandleInput();
    static bool OverWindow(const WindowState& state, const InputEvent& event);
    void DeliverToWindow(WindowState& state, const InputEvent& event);
    WindowState* WindowOfSurface(wl_surface* surface, std::size_t* output = nullptr) const;

    // The message dialog (WaylandDialog.cpp).
    void ShowMessageDialog(const std::string& text, const std::string& title) override;

    // Text the program draws, and the title bar drawn with it where the
    // compositor draws no frame.
    struct Lettering {
        posix::TextRaster text;
        TitleBar titleBar{text};
    };
    Lettering& Letters();

    std::unique_ptr<Connection> connection_;
    std::unique_ptr<CaptureSource> capture_;
    OverlayRoleMaker overlayRole_;
    // Its surfaces fill whole outputs, beyond the overlay window's own edge.
    bool overlayCoversOutputs_;
    Layout layout_;
    std::unique_ptr<Input> input_;
    std::unique_ptr<Lettering> letters_;  // made at the first text, with its fonts
    ForcedFraming forcedFraming_;
    std::unique_ptr<Decor> decor_;  // libdecor, once a window has needed it
    bool decorTried_ = false;
    std::shared_ptr<DesktopPicture> desktop_;  // between GetDC and ReleaseDC
    posix::WindowTable<WindowState> windows_;
    // While the message is up, only its surface takes input, through `take`.
    struct Modal {
        wl_surface* surface = nullptr;
        std::function<void(const InputEvent&)> take;
    };
    Modal modal_;
    // The event loop waits for the user: its idle time serves the editor's
    // look-up. No other wait is slowed by it.
    bool waitingForUser_ = false;
};

}  // namespace vantrel::wayland
