/*
 * Checks ReadPng against PNG files that ImageMagick's convert writes in a fresh temporary folder
 * for each test. SetUp writes a binary PPM of Pattern, and WritePng converts it with options that
 * pick the PNG kind. The tests compare the decoded pixels with Pattern itself or with
 * ImageMagick's own decoding. They also check that unreadable files fail with their path in the
 * description, and that a header declaring a huge size is refused under a byte limit. TearDown
 * removes the folder with everything written in it.
 */
#include "platform/wayland/PngPicture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Decoder.h"
#include "common/Failure.h"

namespace vantrel::wayland {
namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 37;
constexpr int kHeight = 23;

// Every pixel distinct, so a swapped channel, a row out of place or a stride
// error shows.
std::uint32_t Pattern(int x, int y) {
    // Red is x*7 (at most 36*7 = 252) and green is y*11 (at most 22*11 = 242), so neither leaves
    // its byte. Blue is masked to one byte. For (2,3): red 14, green 33, blue (6+10) = 16, giving
    // 0x0E2110.
    return static_cast<std::uint32_t>((x * 7) << 16 | (y * 11) << 8 | ((x * y + 5 * x) & 0xFF));
}

class PngPicture : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the name must be a writable array; a failed
        // ASSERT ends SetUp there.
        char pattern[] = "/tmp/vantrel-png-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::ofstream ppm(dir_ / "pattern.ppm", std::ios::binary);
        // P6 header: width, height and maximum 255, then three bytes per pixel, row by row; each
        // char cast keeps the low byte of its shift.
        ppm << "P6 " << kWidth << " " << kHeight << " 255\n";
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const std::uint32_t p = Pattern(x, y);
                ppm.put(static_cast<char>(p >> 16)).put(static_cast<char>(p >> 8));
                ppm.put(static_cast<char>(p));
            }
        }
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A PNG written by ImageMagick from the pattern; `options` pick its kind.
    fs::path WritePng(const std::string& name, const std::string& options) {
        const fs::path png = dir_ / (name + ".png");
        // Paths are single-quoted for the shell. A failed command is only an EXPECT, so the path
        // is still returned and the later read fails too.
        const std::string command = "convert '" + (dir_ / "pattern.ppm").string() + "' " + options +
                                    " '" + png.string() + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return png;
    }

    fs::path dir_;
};

TEST_F(PngPicture, ReadsTheTruePixelsOfAPlainRgbFile) {
    // PNG colour type 2 is RGB with no palette and no alpha.
    const Picture picture = ReadPng(WritePng("plain", "-define png:color-type=2").string());
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // Pixels are row-major: index y * width + x.
            ASSERT_EQ(picture.pixels[static_cast<std::size_t>(y * kWidth + x)], Pattern(x, y))
                << x << "," << y;
        }
    }
}

// Each kind of PNG a portal might write reads as ImageMagick reads it, with
// transparency laid over black.
TEST_F(PngPicture, EveryKindOfPngReadsAsImageMagickReadsIt) {
    struct Kind {
        const char* name;
        const char* options;
        int tolerance;  // per channel; blending rounds differently by one
    };
    const Kind kinds[] = {
        {"palette", "-colors 16 -define png:color-type=3", 0},
        {"gray", "-colorspace Gray -define png:color-type=0", 0},
        {"deep", "-depth 16 -define png:color-type=2", 0},
        {"interlaced", "-interlace PNG -define png:color-type=2", 0},
        {"opaque-alpha", "-alpha opaque -define png:color-type=6", 0},
        {"translucent",
         "-alpha set -channel A -fx '(i+j)/(w+h)' +channel "
         "-define png:color-type=6",
         1},
    };
    for (const Kind& kind : kinds) {
        const fs::path png = WritePng(kind.name, kind.options);
        // Flattening over black gives the expected colour of translucent pixels, as the test's own
        // comment requires.
        const test::Decoded expected =
            test::DecodeWithImageMagick(png, "png", "-background black -flatten");
        ASSERT_EQ(expected.Width, kWidth) << kind.name;
        const Picture picture = ReadPng(png.string());
        ASSERT_EQ(picture.width, kWidth) << kind.name;
        ASSERT_EQ(picture.height, kHeight) << kind.name;
        for (std::size_t i = 0; i < picture.pixels.size(); ++i) {
            // Shifts 0, 8 and 16 pick the blue, green and red bytes.
            for (int shift : {0, 8, 16}) {
                const int got = static_cast<int>(picture.pixels[i] >> shift & 0xFF);
                const int want = static_cast<int>(expected.Pixels[i] >> shift & 0xFF);
                ASSERT_LE(std::abs(got - want), kind.tolerance)
                    << kind.name << " pixel " << i << " channel at bit " << shift;
            }
            // The top byte must be zero for every kind, including those with alpha.
            ASSERT_EQ(picture.pixels[i] >> 24, 0u) << kind.name << " pixel " << i;
        }
    }
}

TEST_F(PngPicture, WhatIsNoPngFailsNamingTheFile) {
    // Empty options leave the PNG kind to convert's default.
    const fs::path good = WritePng("good", "");
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The first half of a valid file: the signature is right but the data ends early. missing.png
    // is never written.
    std::ofstream(dir_ / "cut.png", std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    std::ofstream(dir_ / "text.png") << "not a picture\n";
    for (const char* name : {"cut.png", "text.png", "missing.png"}) {
        const std::string path = (dir_ / name).string();
        try {
            ReadPng(path);
            ADD_FAILURE() << name << " was read";
        } catch (const Failure& failure) {
            // Each description must contain the full path that was passed.
            EXPECT_NE(failure.Description().find(path), std::string::npos) << failure.Description();
        }
    }
}

std::uint32_t Crc32(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const char byte : bytes) {
        crc ^= static_cast<unsigned char>(byte);
        // The mask 0u - (crc & 1) is all ones only when the low bit is set, so the polynomial
        // 0xEDB88320 is XORed in just then, with no branch.
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutBigEndian(std::string& bytes, std::size_t at, std::uint32_t value) {
    // Most significant byte first, as PNG stores integers.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (24 - 8 * i));
}

// A small file whose header declares 32767×32767 pixels (4 GB to decode) is
// refused before anything is allocated for it.
TEST_F(PngPicture, AHugeDeclaredSizeIsRefusedBeforeDecoding) {
    std::string bytes;
    {
        std::ifstream in(WritePng("small", ""), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // After the 8-byte signature comes the IHDR length at 8 and its type at 12. Width sits at 16
    // and height at 20. The CRC at 29 covers the type plus the 13 data bytes, which is 17 bytes
    // from 12. Without a fresh CRC the file would fail for another reason.
    ASSERT_EQ(bytes.substr(12, 4), "IHDR");
    PutBigEndian(bytes, 16, 32767);
    PutBigEndian(bytes, 20, 32767);
    PutBigEndian(bytes, 29, Crc32(bytes.substr(12, 17)));
    const fs::path bomb = dir_ / "bomb.png";
    std::ofstream(bomb, std::ios::binary) << bytes;
    try {
        // The limit is 4*1920*1080 = 8,294,400 bytes, while 32767×32767 pixels at 4 bytes each is
        // about 4.29e9.
        ReadPng(bomb.string(), 4 * 1920 * 1080);
        ADD_FAILURE() << "the bomb was read";
    } catch (const Failure& failure) {
        EXPECT_NE(failure.Description().find("32767×32767"), std::string::npos)
            << failure.Description();
    }
}

}  // namespace
}  // namespace vantrel::wayland
