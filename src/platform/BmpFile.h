#pragma once

#include <string>

#include "platform/Platform.h"

namespace vantrel {

// A Windows bitmap file of the image: 24 bits per pixel, uncompressed,
// bottom-up rows padded to four bytes. Every backend saves pictures this way.
std::string EncodeBmp(const PixelView& image);

}  // namespace vantrel
