// The desktop read through the screenshot portal, for compositors that do
// not let ordinary programs copy outputs themselves.
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "common/Failure.h"
#include "platform/wayland/CaptureSource.h"
#include "platform/wayland/Connection.h"
#include "platform/wayland/PortalScreenshot.h"

namespace vantrel::wayland {
namespace {

// Long enough for a first permission question to be answered; a portal
// that says nothing in that time ends the run rather than leave it hanging.
constexpr long kDefaultAnswerLimitMs = 30000;

std::chrono::milliseconds AnswerLimit() {
    const char* setting = std::getenv("VANTREL_PORTAL_WAIT_MS");
    if (setting == nullptr || *setting == '\0')
        return std::chrono::milliseconds(kDefaultAnswerLimitMs);
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(setting, &end, 10);
    if (errno != 0 || *end != '\0' || value <= 0 || value > 24L * 3600 * 1000) {
        throw Failure(
            FailureNumber::InvalidProcedureCall,
            std::string("VANTREL_PORTAL_WAIT_MS is no number of milliseconds: ") + setting);
    }
    return std::chrono::milliseconds(value);
}

class PortalCapture final : public CaptureSource {
  public:
    PortalCapture(Connection& connection, std::string why)
        : connection_(connection), why_(std::move(why)) {}

    // The portal's picture is the whole layout. Where its size differs from
    // the layout's picture (a compositor that shoots in logical pixels, say),
    // it is stretched to fit, so that every output still gets its part.
    // A portal that did not answer is not asked again in this run: the
    // start-up's second try would only double the user's wait.
    DesktopPicture Capture(const std::function<void()>& meanwhile) override {
        if (silence_) throw *silence_;
        const Layout layout = connection_.MakeLayout();
        meanwhile();
        const Picture shot = Shoot(layout);
        return PictureOf(layout, {shot.pixels.data(), shot.width, shot.height, shot.width},
                         {0, 0, layout.Width(), layout.Height()});
    }

  private:
    // Far more pixels than the layout has is no screenshot of it, whatever
    // the file's size: such a picture is refused before it is decoded.
    static constexpr std::uint64_t kMostPixelsPerLayoutPixel = 4;

    Picture Shoot(const Layout& layout) {
        const std::uint64_t mostPixels = kMostPixelsPerLayoutPixel *
                                         static_cast<std::uint64_t>(layout.Width()) *
                                         static_cast<std::uint64_t>(layout.Height());
        bool answered = false;
        try {
            return TakePortalScreenshot(AnswerLimit(), mostPixels, &answered);
        } catch (const Failure& failure) {
            const Failure told =
                why_.empty() ? failure : Failure(failure.Number(), why_ + failure.Description());
            if (!answered) silence_ = told;
            throw told;
        }
    }

    Connection& connection_;
    std::string why_;
    std::optional<Failure> silence_;  // how the portal failed to answer
};

}  // namespace

std::unique_ptr<CaptureSource> MakePortalSource(Connection& connection, const std::string& why) {
    return std::make_unique<PortalCapture>(connection, why);
}

}  // namespace vantrel::wayland
