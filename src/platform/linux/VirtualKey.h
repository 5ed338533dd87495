#pragma once

#include <cstdint>

namespace vantrel::posix {

// The virtual-key code of a key's symbol (the X keysyms that xkbcommon uses
// too); 0 for keys without one.
std::int16_t VirtualKeyOfKeysym(std::uint32_t keysym);

}  // namespace vantrel::posix
