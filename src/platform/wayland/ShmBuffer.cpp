#include "platform/wayland/ShmBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "common/Failure.h"

namespace vantrel::wayland {
namespace {

[[noreturn]] void NoMemory(const char* what) {
    throw Failure(FailureNumber::OutOfMemory,
                  std::string("Out of memory: no shared picture buffer (") + what + ": " +
                      std::strerror(errno) + ")");
}

}  // namespace

ShmBuffer::ShmBuffer(wl_shm* shm, int width, int height, std::uint32_t format, int stride)
    : width_(width < 1 ? 1 : width),
      height_(height < 1 ? 1 : height),
      stride_(stride >= width_ * 4 ? stride / 4 : width_) {
    bytes_ = static_cast<std::size_t>(stride_) * static_cast<std::size_t>(height_) * 4;
    const int fd = memfd_create("vantrel-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) NoMemory("memfd_create");
    if (ftruncate(fd, static_cast<off_t>(bytes_)) != 0) {
        close(fd);
        NoMemory("ftruncate");
    }
    void* mapped = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        close(fd);
        NoMemory("mmap");
    }
    pixels_ = static_cast<std::uint32_t*>(mapped);
    wl_shm_pool* pool = wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(bytes_));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, width_, height_, stride_ * 4, format);
    wl_shm_pool_destroy(pool);  // the buffer keeps the memory shared
    close(fd);
    static const wl_buffer_listener listener = {Released};
    wl_buffer_add_listener(buffer_, &listener, this);
}

ShmBuffer::~ShmBuffer() {
    if (buffer_ != nullptr) wl_buffer_destroy(buffer_);
    if (pixels_ != nullptr) munmap(pixels_, bytes_);
}

void ShmBuffer::Released(void* data, wl_buffer* /*buffer*/) {
    static_cast<ShmBuffer*>(data)->busy_ = false;
}

}  // namespace vantrel::wayland
