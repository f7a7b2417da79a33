#include "winlayer/scale.h"

#include <algorithm>

namespace winlayer {

int scaleFactor(int dotsPerInch) {
    constexpr int unscaled = 96;
    // Adding just under half of 96 before dividing rounds a remainder of exactly 48 down.
    return std::max(1, (dotsPerInch + unscaled / 2 - 1) / unscaled);
}

}  // namespace winlayer
