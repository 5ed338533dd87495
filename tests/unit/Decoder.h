#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::test {

// A picture as ImageMagick reads it: 0x00RRGGBB, rows top-down.
struct Decoded {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint32_t> Pixels;
    std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y * Width + x)]; }
};

// Decodes with a reader we did not write, so the test checks the file format,
// not our own idea of it. Width -1 means ImageMagick could not read the file.
// `options` go between the input and the output, e.g. to flatten transparency.
inline Decoded DecodeWithImageMagick(const std::filesystem::path& file,
                                     const std::string& format = "bmp",
                                     const std::string& options = "") {
    const std::string command =
        "convert '" + format + ":" + file.string() + "' " + options + " -depth 8 ppm:- 2>/dev/null";
    Decoded image{-1, -1, {}};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return image;
    int maxValue = 0;
    if (std::fscanf(pipe, "P6 %d %d %d", &image.Width, &image.Height, &maxValue) == 3 &&
        std::fgetc(pipe) != EOF && maxValue == 255) {
        for (long i = 0; i < static_cast<long>(image.Width) * image.Height; ++i) {
            unsigned char rgb[3];
            if (std::fread(rgb, 1, 3, pipe) != 3) break;
            image.Pixels.push_back(std::uint32_t{rgb[0]} << 16 | std::uint32_t{rgb[1]} << 8 |
                                   rgb[2]);
        }
    }
    pclose(pipe);
    if (image.Pixels.size() != static_cast<std::size_t>(image.Width) * image.Height)
        image.Width = -1;
    return image;
}

}  // namespace vantrel::test
