// Where a window opens and how large: the one rule for every backend. A window opens centred on
// the screen it opens on (the whole screen, not the part panels leave free, so that it lies where
// it lay before any panel was counted), at the desktop's scale, unless that would make it larger
// than the free part of that screen: then at the largest scale at which it fits, never below the
// 96-dot-per-inch size. It never opens above or left of the free part, so its title bar can
// always be reached.
//
// Each backend asks its toolkit where the screen and its free part are; this unit only computes.
#pragma once

#include "winlayer/scale.h"
#include "winlayer/window_template.h"

namespace winlayer {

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
// not to be absurd.
Opening openingOf(const WindowTemplate& window, Scale desktop, const Rect& screen,
                  const Rect& workArea);

// How far the content reaches from the client area's top-left corner, at the 96-dot-per-inch
// size: the right edge of the rightmost box or button, and the lowest edge of any control, drawn
// text included. A label may overhang the sides on purpose (a heading padded with blanks, a rule
// as wide as the whole window), so labels do not count for the width.
struct ContentExtent {
    int right = 0;
    int bottom = 0;
};
ContentExtent contentExtent(const WindowTemplate& window);

// The outer rectangle of a window whose frame leaves the content less room than the outer size
// gives: the outer size grows by what the client area lacks of `content`, and the window stays
// centred by the rule above. `opening` is where it would open with its own outer size; `client`
// the client area that outer size leaves inside the frame.
Rect grownToContent(const Opening& opening, int clientWidth, int clientHeight,
                    ContentExtent content, const Rect& screen, const Rect& workArea);

}  // namespace winlayer
