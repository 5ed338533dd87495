#pragma once

#include <wayland-client.h>

#include <cstdint>

#include "platform/linux/Raster.h"

namespace vantrel::wayland {

// A picture in memory the compositor shares: 32 bits per pixel, rows
// width × 4 bytes apart. The compositor reads it from the moment it is
// committed until it says it has let go (release).
class ShmBuffer {
  public:
    // `format` is a wl_shm format of 4 bytes per pixel; `stride` in bytes,
    // 0 for rows that follow each other without a gap.
    ShmBuffer(wl_shm* shm, int width, int height, std::uint32_t format, int stride = 0);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    wl_buffer* Buffer() const { return buffer_; }
    std::uint32_t* Pixels() const { return pixels_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Stride() const { return stride_; }  // in pixels
    posix::RasterTarget Target() const { return {pixels_, width_, height_, stride_}; }

    // Held by the compositor: committed and not released yet.
    bool Busy() const { return busy_; }
    void MarkCommitted() { busy_ = true; }

  private:
    static void Released(void* data, wl_buffer* buffer);

    int width_, height_;
    int stride_;
    std::size_t bytes_ = 0;
    std::uint32_t* pixels_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    bool busy_ = false;
};

}  // namespace vantrel::wayland
