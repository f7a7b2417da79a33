// The whole-number factor by which a desktop's dots per inch enlarge every window: each place,
// size and font size of a template, and each picture's tile. A whole number keeps every line of a
// window on whole pixels, so the window at 96 dpi stays pixel-exact and one at 192 is exactly
// twice as big. It knows no toolkit; each backend reads the desktop's setting its own way.
#pragma once

namespace winlayer {

// The desktop's dots per inch over 96, rounded to a whole number, a half down (144 dpi, 1.5, is
// still 1: a window 1.5 times as big would blur every line), and never below 1 (0 for a setting
// that is missing or unreadable).
int scaleFactor(int dpi);

}  // namespace winlayer
