#pragma once

#include <time.h>

#include <chrono>
#include <string>

#include "platform/wayland/PngPicture.h"

namespace vantrel::wayland {

// A picture of the whole layout from the desktop's screenshot portal, asked
// for without a dialog. GIO and libpng are loaded on the first call. Throws
// Failure with the reason in plain words: no session bus or no portal on it,
// a refusal or cancel, no answer within `limit`, a file that is no PNG.
// The portal's file is deleted afterwards when it was made for this request.
Picture TakePortalScreenshot(std::chrono::milliseconds limit);

// Whether the file at `path` can only be the portal's fresh screenshot for a
// request sent at `sent` (CLOCK_REALTIME_COARSE, the clock of file times): a
// PNG-named regular file of ours, no link and no second name, written since.
// Only such a file is deleted; a peer naming any other file costs nothing.
bool MadeForRequest(const std::string& path, const timespec& sent);

}  // namespace vantrel::wayland
