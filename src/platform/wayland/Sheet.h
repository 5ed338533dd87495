#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/linux/Raster.h"
#include "platform/wayland/SharedMemory.h"

namespace vantrel::wayland {

using posix::PixelRect;

// Pixels in memory the compositor can share, 0xXXRRGGBB (the top byte means
// nothing): one output's part of the frozen picture, which the overlay shows
// as it is.
class Sheet {
  public:
    // `stride` in pixels; the pixels start `offset` bytes into `memory`.
    Sheet(std::shared_ptr<SharedMemory> memory, std::size_t offset, int width, int height,
          int stride);
    // In fresh memory, which reads as black until written.
    Sheet(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return stride_; }
    const std::shared_ptr<SharedMemory>& Memory() const { return memory_; }
    std::size_t Offset() const { return offset_; }
    posix::RasterTarget Target() const { return {pixels_, width_, height_, stride_}; }
    PixelRect Bounds() const { return {0, 0, width_, height_}; }
    const std::uint32_t* Row(int y) const {
        return pixels_ + static_cast<std::ptrdiff_t>(y) * stride_;
    }

  private:
    std::shared_ptr<SharedMemory> memory_;
    std::size_t offset_;
    int width_, height_, stride_;
    std::uint32_t* pixels_;
};

}  // namespace vantrel::wayland
