// Pictures that a program carries inside its own binary, as PNG bytes, decoded with libpng's
// simplified reading interface into 32-bit pixels with alpha. Each toolkit's backend turns the
// pixels into its own image; this unit draws nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace winlayer {

struct Picture {
    int width = 0;
    int height = 0;
    // Row by row from the top, each pixel one 0xAARRGGBB word, alpha not premultiplied.
    std::vector<std::uint32_t> pixels;
};

// Nothing when the bytes are not a readable PNG.
std::optional<Picture> decodePicture(std::span<const unsigned char> png);

}  // namespace winlayer
