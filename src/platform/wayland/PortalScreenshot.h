#pragma once

#include <time.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/wayland/PngPicture.h"

namespace vantrel::wayland {

// A picture of the whole layout from the desktop's screenshot portal, asked
// for without a dialog. GIO and libpng are loaded on the first call. Throws
// Failure with the reason in plain words: no session bus or no portal on it,
// a refusal or cancel, no answer within `limit`, a file that is no PNG.
// The portal's file is deleted afterwards when it was made for this request.
// A picture of more than `mostPixels` is refused unread. `answered`, when
// given, tells whether the portal answered at all (a refusal is an answer).
Picture TakePortalScreenshot(std::chrono::milliseconds limit, std::uint64_t mostPixels = UINT64_MAX,
                             bool* answered = nullptr);

// Whether the file at `path` can only be the portal's fresh screenshot for a
// request sent at `sent` (CLOCK_REALTIME_COARSE, the clock of file times): a
// PNG-named regular file of ours, no link and no second name, written since.
// On a file system that keeps whole seconds, or even seconds, "since" is
// taken at that step. Only such a file is deleted; a peer naming any other
// file costs nothing.
bool MadeForRequest(const std::string& path, const timespec& sent);

}  // namespace vantrel::wayland
