/*
 * Wraps shared memory as a compositor buffer: each constructor fixes size and stride in pixels,
 * then MakeBuffer opens a pool over the whole memory file, cuts one buffer at the offset, and
 * listens for its release to clear the busy mark.
 */
#include "platform/wayland/ShmBuffer.h"

namespace vantrel::wayland {

// Sizes below one become one, and a byte stride shorter than a row, 0 among them, gives packed
// rows: width 100 with stride 0 makes 100 pixels, 400 bytes, a row.
ShmBuffer::ShmBuffer(wl_shm* shm, int width, int height, std::uint32_t format, int stride)
    : width_(width < 1 ? 1 : width),
      height_(height < 1 ? 1 : height),
      stride_(stride >= width_ * 4 ? stride / 4 : width_) {
    memory_ = std::make_shared<SharedMemory>(static_cast<std::size_t>(stride_) *
                                             static_cast<std::size_t>(height_) * 4);
    MakeBuffer(shm, 0, format);
}

ShmBuffer::ShmBuffer(wl_shm* shm, std::shared_ptr<SharedMemory> memory, std::size_t offset,
                     int width, int height, std::uint32_t format, int stride)
    : memory_(std::move(memory)), width_(width), height_(height), stride_(stride / 4) {
    MakeBuffer(shm, offset, format);
}

void ShmBuffer::MakeBuffer(wl_shm* shm, std::size_t offset, std::uint32_t format) {
    pixels_ = reinterpret_cast<std::uint32_t*>(memory_->Bytes() + offset);
    wl_shm_pool* pool =
        wl_shm_create_pool(shm, memory_->Fd(), static_cast<std::int32_t>(memory_->Size()));
    buffer_ = wl_shm_pool_create_buffer(pool, static_cast<std::int32_t>(offset), width_, height_,
                                        stride_ * 4, format);
    wl_shm_pool_destroy(pool);  // the buffer keeps the memory shared
    static const wl_buffer_listener listener = {Released};
    wl_buffer_add_listener(buffer_, &listener, this);
}

ShmBuffer::~ShmBuffer() {
    if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
}

// The compositor's release lets FreeBuffer-style callers reuse it.
void ShmBuffer::Released(void* data, wl_buffer* /*buffer*/) {
    static_cast<ShmBuffer*>(data)->busy_ = false;
}

}  // namespace vantrel::wayland
