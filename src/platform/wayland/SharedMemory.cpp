/*
 * Backs shared pixel memory with an anonymous memory file, sized and mapped read-write and shared,
 * so the compositor can map the same pages through the descriptor. Any failing step throws an
 * out-of-memory Failure naming the call and errno's text.
 */
#include "platform/wayland/SharedMemory.h"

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

// A request of zero bytes becomes one, since a mapping of length zero cannot be made.
SharedMemory::SharedMemory(std::size_t bytes) : size_(bytes < 1 ? 1 : bytes) {
    fd_ = memfd_create("vantrel-picture", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd_ < 0) NoMemory("memfd_create");
    if (ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
        close(fd_);
        NoMemory("ftruncate");
    }
    void* mapped = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (mapped == MAP_FAILED) {
        close(fd_);
        NoMemory("mmap");
    }
    bytes_ = static_cast<std::uint8_t*>(mapped);
}

SharedMemory::~SharedMemory() {
    munmap(bytes_, size_);
    close(fd_);
}

}  // namespace vantrel::wayland
