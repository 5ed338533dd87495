#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/wayland/DesktopPicture.h"

namespace vantrel::wayland {

class Connection;

// Where the frozen picture comes from. Every output is read once, without
// the pointer, in its true pixels.
class CaptureSource {
  public:
    virtual ~CaptureSource() = default;
    // `meanwhile` is work of the program's own that runs while the
    // compositor copies, once the copies are asked for.
    virtual DesktopPicture Capture(const std::function<void()>& meanwhile) = 0;
};

// Through wlr-screencopy; the connection must offer its manager.
std::unique_ptr<CaptureSource> MakeScreencopySource(Connection& connection);

// Through the desktop's screenshot portal on the session bus, for
// compositors that do not let ordinary programs copy outputs.
// `why`, when not empty, says why the portal is asked (what the compositor
// lacks); a failure of the portal's is told after it.
std::unique_ptr<CaptureSource> MakePortalSource(Connection& connection,
                                                const std::string& why = {});

}  // namespace vantrel::wayland
