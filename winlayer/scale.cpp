#include "winlayer/scale.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace winlayer {
namespace {

// Rounded towards minus infinity, for places left of or above the origin as well.
std::int64_t floorDivide(std::int64_t dividend, std::int64_t divisor) {
    const std::int64_t quotient = dividend / divisor;
    return quotient * divisor > dividend ? quotient - 1 : quotient;
}

int toInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// One colour channel, or the opacity, of a 0xAARRGGBB pixel.
double channel(std::uint32_t pixel, int shift) { return double((pixel >> shift) & 0xFF); }

std::uint32_t toChannel(double value, int shift) {
    return std::uint32_t(std::clamp(std::lround(value), 0L, 255L)) << shift;
}

}  // namespace

Scale Scale::forDensity(double dotsPerInch) {
    // Also false for a value that is not a number.
    if (!(dotsPerInch >= unscaledDensity)) return Scale();
    if (dotsPerInch >= densestKnown) return Scale(densestKnown);
    return Scale(static_cast<int>(std::lround(dotsPerInch)));
}

int Scale::edge(int pixels) const {
    // Adding just under half of 96 before dividing rounds a half down: 662.5 becomes 662.
    const std::int64_t scaled = std::int64_t{pixels} * density_;
    return toInt(floorDivide(scaled + unscaledDensity / 2 - 1, unscaledDensity));
}

Rect Scale::place(const Rect& place) const {
    const int left = edge(place.left);
    const int top = edge(place.top);
    // Summed in 64 bits: a place may reach to the last pixel an int holds.
    const auto far = [this](int from, int length) {
        const std::int64_t end = std::int64_t{from} + length;
        return toInt(floorDivide(end * density_ + unscaledDensity / 2 - 1, unscaledDensity));
    };
    return Rect{left, top, toInt(std::int64_t{far(place.left, place.width)} - left),
                toInt(std::int64_t{far(place.top, place.height)} - top)};
}

Scale Scale::fitting(int width, int height, int areaWidth, int areaHeight) const {
    std::int64_t density = density_;
    // edge(length) <= area holds while length × density + 47 < 96 × (area + 1).
    const auto bound = [&density](int length, int area) {
        if (length <= 0 || area <= 0) return;
        density = std::min(density, (std::int64_t{unscaledDensity} * area + unscaledDensity / 2) /
                                        length);
    };
    bound(width, areaWidth);
    bound(height, areaHeight);
    return Scale(static_cast<int>(std::max<std::int64_t>(density, unscaledDensity)));
}

Picture scaledPicture(const Picture& picture, Scale scale) {
    Picture scaled;
    if (picture.width <= 0 || picture.height <= 0) return scaled;
    scaled.width = scale.size(picture.width);
    scaled.height = scale.size(picture.height);
    scaled.pixels.resize(std::size_t(scaled.width) * std::size_t(scaled.height));
    const auto at = [&picture](int x, int y) {
        // Across an edge the picture goes on from its far side, as the tiles lie.
        x = (x % picture.width + picture.width) % picture.width;
        y = (y % picture.height + picture.height) % picture.height;
        return picture.pixels[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)];
    };
    if (scale.isWhole()) {
        const int factor = scale.density() / Scale::unscaledDensity;
        for (int y = 0; y < scaled.height; ++y) {
            for (int x = 0; x < scaled.width; ++x)
                scaled.pixels[std::size_t(y) * std::size_t(scaled.width) + std::size_t(x)] =
                    at(x / factor, y / factor);
        }
        return scaled;
    }
    const double stepX = double(picture.width) / scaled.width;
    const double stepY = double(picture.height) / scaled.height;
    for (int y = 0; y < scaled.height; ++y) {
        // The source point under the middle of this pixel, and its four neighbours' weights.
        const double sourceY = (y + 0.5) * stepY - 0.5;
        const int top = static_cast<int>(std::floor(sourceY));
        const double down = sourceY - top;
        for (int x = 0; x < scaled.width; ++x) {
            const double sourceX = (x + 0.5) * stepX - 0.5;
            const int left = static_cast<int>(std::floor(sourceX));
            const double right = sourceX - left;
            const std::uint32_t corners[4] = {at(left, top), at(left + 1, top),
                                              at(left, top + 1), at(left + 1, top + 1)};
            const double weights[4] = {(1 - right) * (1 - down), right * (1 - down),
                                       (1 - right) * down, right * down};
            // Weighted by opacity too: a transparent neighbour's colour must not tint the edge.
            double alpha = 0, red = 0, green = 0, blue = 0;
            for (int i = 0; i < 4; ++i) {
                const double opaque = weights[i] * channel(corners[i], 24);
                alpha += opaque;
                red += opaque * channel(corners[i], 16);
                green += opaque * channel(corners[i], 8);
                blue += opaque * channel(corners[i], 0);
            }
            std::uint32_t pixel = toChannel(alpha, 24);
            if (alpha > 0)
                pixel |= toChannel(red / alpha, 16) | toChannel(green / alpha, 8) |
                         toChannel(blue / alpha, 0);
            scaled.pixels[std::size_t(y) * std::size_t(scaled.width) + std::size_t(x)] = pixel;
        }
    }
    return scaled;
}

}  // namespace winlayer
