/*
 * Sheets view 32-bit pixels in shared memory: either a part of existing memory, kept alive by the
 * held pointer, or fresh memory of exactly width × height pixels with rows packed.
 */
#include "platform/wayland/Sheet.h"

namespace vantrel::wayland {

Sheet::Sheet(std::shared_ptr<SharedMemory> memory, std::size_t offset, int width, int height,
             int stride)
    : memory_(std::move(memory)),
      offset_(offset),
      width_(width),
      height_(height),
      stride_(stride),
      pixels_(reinterpret_cast<std::uint32_t*>(memory_->Bytes() + offset)) {}

Sheet::Sheet(int width, int height)
    : Sheet(std::make_shared<SharedMemory>(static_cast<std::size_t>(width) *
                                           static_cast<std::size_t>(height) * 4),
            0, width, height, width) {}

}  // namespace vantrel::wayland
