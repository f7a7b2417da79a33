// The whole-number scale factor that every backend multiplies the templates' pixels by.
#include <gtest/gtest.h>

#include "winlayer/scale.h"

namespace {

struct Density {
    int dotsPerInch;
    int factor;
};

TEST(ScaleFactor, RoundsToTheNearestWholeNumberWithAHalfDownAndNeverBelowOne) {
    const Density cases[] = {
        {96, 1},  {120, 1}, {143, 1}, {144, 1},  // 100 % to 150 %: nothing grows
        {145, 2}, {192, 2}, {240, 2},            // just over 150 % to 250 %
        {241, 3}, {288, 3}, {384, 4},            // 300 % and 400 % screens
        {72, 1},  {48, 1},  {0, 1},   {-96, 1},  // sparse or nonsense densities keep the pixels
    };
    for (const Density& density : cases) {
        SCOPED_TRACE(density.dotsPerInch);
        EXPECT_EQ(winlayer::scaleFactor(density.dotsPerInch), density.factor);
    }
}

}  // namespace
