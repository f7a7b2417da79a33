// The window layer's picture decoding (winlayer::decodePicture), which every backend draws the
// programs' embedded PNG pictures from: the pixels as 0xAARRGGBB words, each colour in its own
// channel. The Windows tree builds libpng from Debian's source with its static zlib
// (cmake/WindowsDependencies.cmake), so there this also proves that build.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "smilePicture.h"
#include "winlayer/picture.h"

namespace {

using winlayer::decodePicture;

// One row of six RGBA pixels, the cases below in their order, as an 8-bit RGBA PNG file. Kept as
// bytes rather than written with libpng at run time: the Windows programs' libpng is built
// without its writing half.
constexpr unsigned char oneRowOfCases[] = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52,
    0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0xFD, 0xC9, 0xDF,
    0xF0, 0x00, 0x00, 0x00, 0x1E, 0x49, 0x44, 0x41, 0x54, 0x78, 0xDA, 0x63, 0xF8, 0xCF, 0xC0, 0xF0,
    0x1F, 0x0C, 0x19, 0xFE, 0xFF, 0x17, 0x32, 0x09, 0xFB, 0x7F, 0x22, 0x45, 0xA1, 0xE1, 0xFF, 0xFF,
    0xFF, 0x0C, 0x00, 0x90, 0x47, 0x0C, 0x5F, 0x12, 0xF1, 0x25, 0x53, 0x00, 0x00, 0x00, 0x00, 0x49,
    0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82
};

// Each colour lands in its own channel of the word, and alpha is kept as it is, not
// premultiplied: a backend that swapped two channels would draw a red heading blue.
TEST(PictureDecoding, EachColourComesOutInItsOwnChannelOfTheWord) {
    struct Case {
        const char* name;
        unsigned char r, g, b, a;
        std::uint32_t word;
    };
    const Case cases[] = {
        {"red", 0xFF, 0x00, 0x00, 0xFF, 0xFFFF0000u},
        {"green", 0x00, 0xFF, 0x00, 0xFF, 0xFF00FF00u},
        {"blue", 0x00, 0x00, 0xFF, 0xFF, 0xFF0000FFu},
        {"all different", 0x12, 0x34, 0x56, 0xFF, 0xFF123456u},
        {"half transparent", 0xC8, 0x64, 0x20, 0x80, 0x80C86420u},
        {"transparent white", 0xFF, 0xFF, 0xFF, 0x00, 0x00FFFFFFu},
    };
    // One row holding every case, so that the order of the pixels is checked too.
    const unsigned width = std::size(cases);
    const auto picture = decodePicture(oneRowOfCases);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, static_cast<int>(width));
    EXPECT_EQ(picture->height, 1);
    ASSERT_EQ(picture->pixels.size(), width);
    for (std::size_t i = 0; i < width; ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(picture->pixels[i], cases[i].word) << std::hex << picture->pixels[i];
    }
}

TEST(PictureDecoding, SmilePictureComesOutWithItsSizeAndDrawing) {
    const auto smile = decodePicture(smilePicture);
    ASSERT_TRUE(smile.has_value());
    EXPECT_EQ(smile->width, 139);
    EXPECT_EQ(smile->height, 132);
    ASSERT_EQ(smile->pixels.size(), 139u * 132u);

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
        const std::uint32_t word = smile->pixels[p.y * 139u + p.x];
        for (int shift : {16, 8, 0}) {
            const unsigned channel = (word >> shift) & 0xFFu;
            if (p.dark) EXPECT_LT(channel, 64u);
            else EXPECT_EQ(channel, 255u);
        }
        EXPECT_EQ(word >> 24, 255u);
    }
}

// A damaged picture is refused, never drawn from garbage: the window layer shows no picture then.
TEST(PictureDecoding, DamagedFilesAreRefused) {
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
        EXPECT_FALSE(decodePicture(c.file).has_value());
    }
}

}  // namespace
