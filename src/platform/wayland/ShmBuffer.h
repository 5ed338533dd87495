#pragma once

#include <wayland-client.h>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/linux/Raster.h"
#include "platform/wayland/SharedMemory.h"

namespace vantrel::wayland {

// A picture in memory the compositor shares: 32 bits per pixel, rows
// `Stride()` pixels apart. The compositor reads it from the moment it is
// committed until it says it has let go (release).
class ShmBuffer {
  public:
    // In memory of its own. `format` is a wl_shm format of 4 bytes per
    // pixel; `stride` in bytes, 0 for rows that follow each other without a gap.
    ShmBuffer(wl_shm* shm, int width, int height, std::uint32_t format, int stride = 0);
    // Over memory that others use too: width × height pixels from byte
    // `offset` on, rows `stride` bytes apart.
    ShmBuffer(wl_shm* shm, std::shared_ptr<SharedMemory> memory, std::size_t offset, int width,
              int height, std::uint32_t format, int stride);
    ~ShmBuffer();
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;

    wl_buffer* Buffer() const { return buffer_; }
    const std::shared_ptr<SharedMemory>& Memory() const { return memory_; }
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
    void MakeBuffer(wl_shm* shm, std::size_t offset, std::uint32_t format);

    std::shared_ptr<SharedMemory> memory_;
    int width_, height_;
    int stride_;
    std::uint32_t* pixels_ = nullptr;
    wl_buffer* buffer_ = nullptr;
    bool busy_ = false;
};

}  // namespace vantrel::wayland
