// PNG files through libpng's simplified reading interface, whose structure
// carries its own version number: that keeps a library loaded at run time
// safe to call with the headers we were built against.
#include "platform/wayland/PngPicture.h"

#include <png.h>

#include <bit>
#include <cstring>
#include <memory>

#include "common/Failure.h"
#include "platform/linux/LoadedLibrary.h"

namespace vantrel::wayland {

namespace {

constexpr const char* kPngLibrary = "libpng16.so.16";

// The largest side we accept: far beyond any screen layout, small enough that
// width × height × 4 and every coordinate stay well inside 32 bits.
constexpr png_uint_32 kLargestSide = 32767;

struct PngLibrary {
    decltype(&::png_image_begin_read_from_file) BeginRead = nullptr;
    decltype(&::png_image_finish_read) FinishRead = nullptr;
    decltype(&::png_image_free) Free = nullptr;
};

const PngLibrary& Png() {
    // Loaded once and kept for the rest of the run, like the other late libraries.
    static const std::unique_ptr<PngLibrary> loaded = []() -> std::unique_ptr<PngLibrary> {
        posix::LoadedLibrary library(kPngLibrary);
        auto api = std::make_unique<PngLibrary>();
        const bool complete = library.Bind("png_image_begin_read_from_file", api->BeginRead) &&
                              library.Bind("png_image_finish_read", api->FinishRead) &&
                              library.Bind("png_image_free", api->Free);
        return complete ? std::move(api) : nullptr;
    }();
    if (!loaded) {
        throw Failure(FailureNumber::FileNotFound, std::string("File not found: libpng (") +
                                                       kPngLibrary +
                                                       ") cannot be loaded to read the screenshot");
    }
    return *loaded;
}

[[noreturn]] void ThrowUnreadable(const std::string& path, const char* why) {
    throw Failure(FailureNumber::PathFileAccessError,
                  "the screenshot " + path + " cannot be read as a PNG: " + why);
}

// Four bytes per pixel in the order that makes each pixel, read as one
// 32-bit number on this machine, 0xAARRGGBB.
constexpr png_uint_32 kWordOrder =
    std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;

std::uint32_t OverBlack(std::uint32_t argb) {
    const std::uint32_t alpha = argb >> 24;
    if (alpha == 0xFF) return argb & 0xFFFFFF;
    std::uint32_t rgb = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const std::uint32_t channel = (argb >> shift) & 0xFF;
        rgb |= ((channel * alpha + 127) / 255) << shift;
    }
    return rgb;
}

}  // namespace

Picture ReadPng(const std::string& path, std::uint64_t mostPixels) {
    const PngLibrary& png = Png();
    png_image image;
    std::memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    if (png.BeginRead(&image, path.c_str()) == 0) ThrowUnreadable(path, image.message);
    if (image.width == 0 || image.height == 0 || image.width > kLargestSide ||
        image.height > kLargestSide) {
        png.Free(&image);
        ThrowUnreadable(path, "its size is out of range");
    }
    // A small file may declare a huge picture: it is refused before libpng
    // allocates and inflates it.
    if (std::uint64_t{image.width} * image.height > mostPixels) {
        const std::string size = std::to_string(image.width) + "×" + std::to_string(image.height);
        png.Free(&image);
        ThrowUnreadable(path,
                        ("it declares " + size + " pixels, far more than the screen has").c_str());
    }
    image.format = kWordOrder;
    Picture picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    const auto stride = static_cast<png_int_32>(image.width * 4);  // in bytes for 8-bit formats
    if (png.FinishRead(&image, nullptr, picture.pixels.data(), stride, nullptr) == 0) {
        ThrowUnreadable(path, image.message);  // libpng has freed its state
    }
    for (std::uint32_t& pixel : picture.pixels) pixel = OverBlack(pixel);
    return picture;
}

}  // namespace vantrel::wayland
