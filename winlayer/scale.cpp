#include "winlayer/scale.h"

#include <algorithm>

namespace winlayer {

int scaleFactor(int dpi) {
    constexpr int unscaled = 96;
    const int whole = dpi / unscaled;
    const bool overHalf = 2 * (dpi % unscaled) > unscaled;
    return std::max(1, whole + (overHalf ? 1 : 0));
}

}  // namespace winlayer
