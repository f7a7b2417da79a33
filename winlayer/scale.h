// How many device pixels one template pixel becomes on a screen of a given density, and the
// picture tile enlarged to match. The templates are laid out in whole pixels for 96 dots per
// inch; on a denser screen every place, size and font size is multiplied by the density over 96
// exactly (1.25 at 120, 1.5 at 144, 2 at 192) and rounded. Edges are rounded, not sizes: a control
// from 8 to 312 at 1.25 runs from 10 to 390, and the one beside it that starts at 312 starts at
// 390 too, so neighbours stay neighbours and no gap of a pixel opens between them.
//
// This unit only computes; asking the desktop for its density is each backend's, and so is
// where a window opens (winlayer/placement.h).
#pragma once

#include <cstdint>
#include <optional>

#include "winlayer/picture.h"
#include "winlayer/window_template.h"

namespace winlayer {

class Scale {
public:
    // The density the templates are drawn for, pixel for pixel.
    static constexpr int unscaledDensity = 96;
    // A desktop may claim any density (Xft.dpi: 2147483647): above this one, a hundred times
    // the unscaled one and far beyond any screen made, it counts as this one. The bound keeps
    // every product of a template's pixels and the density within 64 bits; how large a window
    // actually gets is bounded by its screen (fitting).
    static constexpr int densestKnown = 100 * unscaledDensity;

    // Pixel for pixel: 96 dots per inch.
    constexpr Scale() = default;

    // The desktop's density in dots per inch, as it gives it: "Xft.dpi: 144.5" gives 144.5.
    // Rounded to a whole number of dots per inch; unknown (zero, negative, not a number) and
    // anything below 96 keeps the pixels as they are, anything above densestKnown is that.
    static Scale forDensity(double dotsPerInch);

    int density() const { return density_; }
    // Whether one template pixel becomes a square of whole device pixels (96, 192, 288 ...).
    bool isWhole() const { return density_ % unscaledDensity == 0; }

    // Where an edge `pixels` from the origin lies: pixels × density / 96, rounded to the nearest
    // pixel with a half rounding down (530 at 1.25 is 662.5: 662), also for negative places.
    // Bounded to what an int holds.
    int edge(int pixels) const;
    // A length measured from an origin that does not move: a window's outer size, a font size.
    int size(int pixels) const { return edge(pixels); }
    // Both edges of the place rounded, the size what lies between them.
    Rect place(const Rect& place) const;

    // The largest scale up to this one, and never below 96 dots per inch, at which a window of
    // that outer size at 96 dots per inch fits into an area of that size: 352 × 655 at 192 into
    // 1920 × 1040 gives 152 dots per inch, 556 × 1037. An area that is not known (zero or less
    // across) bounds nothing on that side.
    Scale fitting(int width, int height, int areaWidth, int areaHeight) const;

    friend bool operator==(Scale, Scale) = default;

private:
    explicit constexpr Scale(int density) : density_(density) {}

    int density_ = unscaledDensity;
};

// The picture enlarged by the scale: each pixel a square of whole pixels where the scale is
// whole (a black dot stays black at 200 %); smoothly otherwise, each pixel blended from its four
// nearest neighbours by how near they are, weighted by their opacity, and across the picture's
// edges from the far side, since it is tiled: at 125 % a dot would otherwise be one or two pixels
// wide depending on where it lies. Pixels are 0xAARRGGBB, as decodePicture gives them.
Picture scaledPicture(const Picture& picture, Scale scale);

}  // namespace winlayer
