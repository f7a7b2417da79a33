#include <gtest/gtest.h>

#include "winlayer/scale.h"

namespace {

TEST(ScaleFactor, IsTheDesktopsDpiOver96RoundedHalfDownAndAtLeastOne) {
    const struct {
        int dpi;
        int factor;
    } cases[] = {
        {96, 1},   {143, 1},  {144, 1},  // 1.5 stays 1: half a pixel more would blur every line
        {145, 2},  {192, 2},  {240, 2},  {241, 3}, {288, 3},
        {0, 1},    {-96, 1},  {48, 1},   // no setting, a broken one, a tiny one: never smaller
        {49, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(winlayer::scaleFactor(c.dpi), c.factor);
    }
}

}  // namespace
