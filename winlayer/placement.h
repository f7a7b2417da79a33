// Where a window opens and how large: the one rule for every backend. A window opens centred on
// the screen it opens on (the whole screen, not the part panels leave free, so that it lies where
// it lay before any panel was counted), at the desktop's scale, unless that would make it larger
// than the free part of that screen: then at the largest scale at which it fits, never below the
// 96-dot-per-inch size. It never opens above or left of the free part, so its title bar can
// always be reached. Its outer size is its template's, unless the frame it gets is taller or wider
// than that size leaves room for: then it grows by the difference, so that nothing it shows is cut.
//
// Each backend asks its toolkit where the screen and its free part are; this unit only computes.
#pragma once

#include "winlayer/scale.h"
#include "winlayer/window_template.h"

namespace winlayer {

// What a window's frame and title bar add to its client area, across and down, in device pixels.
struct FrameSize {
    int width = 0;
    int height = 0;
};

// How far the content reaches from the client area's top-left corner, at the 96-dot-per-inch
// size: the right edge of the rightmost box or button, and the lowest edge of anything it shows,
// drawn text included. A label may overhang the sides on purpose (a heading padded with blanks, a
// rule as wide as the whole window), so labels do not count for the width.
struct ContentExtent {
    int right = 0;
    int bottom = 0;
};
ContentExtent contentExtent(const WindowTemplate& window);

// The window's outer size at `scale` inside a frame of `frame`: its template's outer size where
// the frame leaves the content room inside it, else as much larger as the frame takes more.
Rect outerSize(const WindowTemplate& window, Scale scale, FrameSize frame);

struct Opening {
    Scale scale;  // the window's own: every place, size and font size of it is multiplied by it
    Rect outer;   // frame and title bar included, in device pixels
    // False when no screen is known (every monitor switched off): the window manager places the
    // window then, and `outer` holds only its size.
    bool placed = false;
};

// `screen` is the screen the window opens on and `workArea` its part that panels leave free;
// either may be empty (no width or no height) when the desktop cannot tell: then the other is
// used for both, and with neither the window keeps its 96-dot-per-inch size, the one size known
// not to be absurd. `frame` is the frame the window gets there, where the toolkit knows it before
// the window exists (outerSize); the scale then fits the grown size too.
Opening openingOf(const WindowTemplate& window, Scale desktop, const Rect& screen,
                  const Rect& workArea, FrameSize frame = {});

// The same rule for a window moved onto a screen of `density` whose free part is `workArea`:
// the scale and size it would open with there, at the place `suggested` (where the move left it)
// kept inside the free part as far as it fits.
Opening movedTo(const WindowTemplate& window, Scale density, const Rect& suggested,
                const Rect& workArea, FrameSize frame);

// The outer rectangle of a window whose frame leaves the content less room than the outer size
// gives: the outer size grows by what the client area lacks of `content`, and the window stays
// centred by the rule above. `opening` is where it would open with its own outer size; `client`
// the client area that outer size leaves inside the frame.
Rect grownToContent(const Opening& opening, int clientWidth, int clientHeight,
                    ContentExtent content, const Rect& screen, const Rect& workArea);

}  // namespace winlayer
