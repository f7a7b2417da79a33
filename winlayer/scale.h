// How many device pixels one template pixel becomes on a screen of a given density. The templates
// are laid out in whole pixels for 96 dots per inch; on a denser screen every place, size, font
// and picture tile is multiplied by one whole number, so a 1-pixel separator stays a crisp line and
// the controls keep their proportions to each other and to the text in them. Each backend asks its
// toolkit for the screen's density and applies the factor itself; this unit only chooses it.
#pragma once

namespace winlayer {

// The density over 96, rounded to the nearest whole number with a half rounding down, never below
// 1: 144 dots per inch (150 %) keeps 1, because doubling there would push a 530-pixel window off
// a 1080-pixel screen; 192 (200 %) gives 2 and 240 (250 %) still 2.
int scaleFactor(int dotsPerInch);

}  // namespace winlayer
