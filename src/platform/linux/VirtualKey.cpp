/*
 * Maps a keysym number to a 16-bit key code: lower-case letters fold to upper case, while
 * upper-case letters, digits and space pass through unchanged. Two contiguous keysym runs shift
 * onto consecutive codes, a fixed table covers the rest, and anything else gives 0.
 */
#include "platform/linux/VirtualKey.h"

namespace vantrel::posix {

std::int16_t VirtualKeyOfKeysym(std::uint32_t sym) {
    // Lower-case letters fold onto the upper-case codes, so 'q' (0x71) gives 0x51, the same as
    // 'Q'.
    if (sym >= 'a' && sym <= 'z') return static_cast<std::int16_t>(sym - 'a' + 'A');
    if ((sym >= 'A' && sym <= 'Z') || (sym >= '0' && sym <= '9') || sym == ' ') {
        return static_cast<std::int16_t>(sym);
    }
    // The 24 keysyms 0xffbe to 0xffd5 map in order onto 112 to 135; 0xffc0 gives 114.
    if (sym >= 0xffbe && sym <= 0xffd5) return static_cast<std::int16_t>(112 + (sym - 0xffbe));
    // The ten keysyms 0xffb0 to 0xffb9 map onto 96 to 105.
    if (sym >= 0xffb0 && sym <= 0xffb9) return static_cast<std::int16_t>(96 + (sym - 0xffb0));
    switch (sym) {
        case 0xff08:
            return 8;  // BackSpace
        case 0xff09:
            return 9;  // Tab
        case 0xff0d:
            return 13;  // Return
        case 0xff8d:
            return 13;  // KP_Enter
        case 0xff13:
            return 19;  // Pause
        case 0xff1b:    // Escape
            return 27;
        case 0xff50:
            return 36;  // Home
        case 0xff51:
            return 37;  // Left
        case 0xff52:
            return 38;  // Up
        case 0xff53:
            return 39;  // Right
        case 0xff54:
            return 40;  // Down
        case 0xff55:
            return 33;  // Prior
        case 0xff56:
            return 34;  // Next
        case 0xff57:
            return 35;  // End
        case 0xff63:
            return 45;  // Insert
        case 0xffff:
            return 46;  // Delete
        case 0xffe1:
        case 0xffe2:
            return 16;  // Shift
        case 0xffe3:
        case 0xffe4:
            return 17;  // Control
        case 0xffe9:
        case 0xffea:
            return 18;  // Alt
        default:
            // Unlisted keysyms give 0, such as '.' (0x2e); each listed pair shares one code.
            return 0;
    }
}

}  // namespace vantrel::posix
