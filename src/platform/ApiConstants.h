#pragma once

#include <cstdint>

#include "platform/Platform.h"

// The values the program passes to the system calls of the contract. Their
// names are the program's own: windows.h defines Windows' names as macros, and
// this header must mean the same whatever is included before it.
namespace vantrel::api {

// System colour indexes.
constexpr int ColorWindow = 5;
constexpr int ColorWindowText = 8;
constexpr int ColorButtonFace = 15;

constexpr Handle TopmostWindow = -1;
constexpr std::uint32_t PosNoSize = 0x0001;
constexpr std::uint32_t PosNoMove = 0x0002;
constexpr std::uint32_t PosShowWindow = 0x0040;
constexpr std::uint32_t SourceCopy = 0x00CC0020;
constexpr std::uint32_t SynchronizeAccess = 0x00100000;
constexpr std::uint32_t WaitForever = 0xFFFFFFFF;
constexpr int MaxPath = 260;
// The unique-file call takes a folder of at most this many characters.
constexpr int MaxTempFolder = MaxPath - 14;

// Message box style (information icon, one OK button) and launch window style.
constexpr int InformationBox = 64;
constexpr int NormalFocus = 1;

}  // namespace vantrel::api
