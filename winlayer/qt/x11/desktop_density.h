// What the desktop says about its screens that the toolkit, with its own scaling switched off,
// does not: the density the desktop's scaling setting asks for, and, with every monitor switched
// off, how large the X screen still is. Outside X11 (Wayland, the offscreen platform of the tests)
// neither is known here.
#pragma once

#include <QRect>

namespace winlayer::qt {

// The desktop's dots per inch as its X resources give them (Xft.dpi, which desktops set from
// their scaling setting and `xrdb -merge` sets by hand), as written: "Xft.dpi: 144.5" gives
// 144.5, and nonsense gives what it reads as, for winlayer::Scale to bound. 0 when none is given
// or outside X11.
double desktopDensity();

// The X screen, the root window: it keeps its size when every monitor is switched off, when the
// toolkit's screens shrink to 0 × 0. Empty outside X11.
QRect x11ScreenArea();

}  // namespace winlayer::qt
