#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::wayland {

// A whole picture in memory: 0x00RRGGBB per pixel, rows top-down, no padding.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

// Reads a PNG file with libpng, loaded on first use. Transparent pixels are
// laid over black. Throws Failure naming the file and libpng's reason, and
// refuses, before decoding anything, a picture of more than `mostPixels`.
Picture ReadPng(const std::string& path, std::uint64_t mostPixels = UINT64_MAX);

}  // namespace vantrel::wayland
