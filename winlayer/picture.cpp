#include "winlayer/picture.h"

#include <bit>

#include <png.h>

namespace winlayer {

std::optional<Picture> decodePicture(std::span<const unsigned char> png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;

    // A 0xAARRGGBB word lies in memory as B, G, R, A on a little-endian machine.
    image.format = std::endian::native == std::endian::little ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    Picture picture{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    picture.pixels.resize(std::size_t{image.width} * image.height);
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(),
                               static_cast<png_int_32>(image.width * 4), nullptr)) {
        png_image_free(&image);
        return std::nullopt;
    }
    return picture;
}

}  // namespace winlayer
