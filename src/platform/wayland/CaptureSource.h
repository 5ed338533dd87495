#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/wayland/Layout.h"

namespace vantrel::wayland {

class Connection;

// The whole desktop once, as one picture of 0x00RRGGBB pixels laid out as
// `layout` says, rows `layout.Width()` pixels apart.
struct DesktopPicture {
    Layout layout;
    std::vector<std::uint32_t> pixels;
};

// Where the frozen picture comes from. Every output is read once, without
// the pointer, in its true pixels.
class CaptureSource {
  public:
    virtual ~CaptureSource() = default;
    virtual DesktopPicture Capture() = 0;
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
