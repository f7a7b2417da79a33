// Decoding the programs' embedded PNG pictures with libpng's simplified reading interface, as a
// window layer does that has no image loader of its own (Win32's): into 32-bit BGRA rows, the
// layout of a top-down DIB section. The Windows tree builds libpng from Debian's source with its
// static zlib (cmake/WindowsDependencies.cmake), so there this also proves that build.
#include <gtest/gtest.h>
#include <png.h>

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "smilePicture.h"

namespace {

struct Decoded {
    bool ok = false;
    std::string error;
    unsigned width = 0, height = 0;
    std::vector<unsigned char> bgra;
};

Decoded decode(std::span<const unsigned char> file) {
    Decoded result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        result.error = image.message;
        return result;
    }
    image.format = PNG_FORMAT_BGRA;
    result.width = image.width;
    result.height = image.height;
    result.bgra.resize(PNG_IMAGE_SIZE(image));
    result.ok = png_image_finish_read(&image, nullptr, result.bgra.data(), 0, nullptr) != 0;
    if (!result.ok) result.error = image.message;
    png_image_free(&image);
    return result;
}

TEST(PngDecoding, SmilePictureComesOutWithItsSizeAndDrawing) {
    const Decoded smile = decode(smilePicture);
    ASSERT_TRUE(smile.ok) << smile.error;
    EXPECT_EQ(smile.width, 139u);
    EXPECT_EQ(smile.height, 132u);
    ASSERT_EQ(smile.bgra.size(), 139u * 132u * 4u);

    // The white ground at the corners, the centres of both eyes black (scripts/make-pictures
    // draws them at (36.5, 65.5) and (102.5, 61.5)); opaque everywhere, as the file has no alpha.
    struct Pixel {
        unsigned x, y;
        bool dark;
    };
    const Pixel pixels[] = {{0, 0, false}, {138, 0, false}, {0, 131, false}, {138, 131, false},
                            {36, 65, true}, {102, 61, true}};
    for (const Pixel& p : pixels) {
        SCOPED_TRACE(std::to_string(p.x) + "," + std::to_string(p.y));
        const unsigned char* bgra = &smile.bgra[(p.y * 139u + p.x) * 4u];
        for (int channel = 0; channel < 3; ++channel) {
            if (p.dark) EXPECT_LT(bgra[channel], 64);
            else EXPECT_EQ(bgra[channel], 255);
        }
        EXPECT_EQ(bgra[3], 255);
    }
}

// A damaged picture is reported, never drawn from garbage: the window layer shows no picture then.
TEST(PngDecoding, DamagedFilesAreRefused) {
    const std::vector<unsigned char> whole(smilePicture.begin(), smilePicture.end());
    std::vector<unsigned char> badSignature = whole;
    badSignature[1] = 'Q';
    std::vector<unsigned char> badData = whole;
    for (std::size_t i = 60; i < 160; ++i) badData[i] ^= 0x5A;

    struct Case {
        const char* name;
        std::vector<unsigned char> file;
    };
    const Case cases[] = {
        {"empty", {}},
        {"signature", badSignature},
        {"header only", {whole.begin(), whole.begin() + 33}},
        {"first half", {whole.begin(), whole.begin() + whole.size() / 2}},
        {"compressed data", badData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = decode(c.file);
        EXPECT_FALSE(decoded.ok);
        EXPECT_FALSE(decoded.error.empty());
    }
}

}  // namespace
