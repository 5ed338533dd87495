#pragma once

#include <cstddef>
#include <cstdint>

namespace vantrel::wayland {

// Memory the compositor can share: a memory file mapped into the program.
// Its pages come into being when first touched, so a part that is never
// written or read costs nothing; they go back when the last mapping goes.
class SharedMemory {
  public:
    explicit SharedMemory(std::size_t bytes);
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    std::uint8_t* Bytes() const { return bytes_; }
    std::size_t Size() const { return size_; }
    // The memory file, for the compositor's pools.
    int Fd() const { return fd_; }

  private:
    int fd_ = -1;
    std::size_t size_;
    std::uint8_t* bytes_ = nullptr;
};

}  // namespace vantrel::wayland
