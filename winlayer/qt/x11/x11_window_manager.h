// What the program settles with the X server and its window manager: the frame a top-level window
// will get and whether it has a taskbar button, both before it is first shown; and whether a
// window is offered a move (the desktop's density is desktop_density.h's). Outside X11 (Wayland,
// the offscreen platform of the tests) the toolkit knows the frame itself and the rest does not
// apply. Whether there is an X server to use at all is asked before the toolkit starts, in
// display.h.
#pragma once

#include <chrono>
#include <optional>

#include <QMargins>
#include <QWidget>
#include <xcb/xcb.h>

class QIcon;

namespace winlayer::qt {

// The toolkit's connection to the X server; null on other platforms.
xcb_connection_t* x11Connection();

// The atom named `name` on that connection.
xcb_atom_t x11Atom(xcb_connection_t* x, const char* name);

// Makes the program's icon, to be offered with every window. On X11 it is turned into the
// property the window manager reads (_NET_WM_ICON: each size's width, height and pixels, about
// 360 KB for eight sizes) here, once: the toolkit would turn it again for each window and each
// menu, and memory running out there crashed it instead of failing like any other request.
// Elsewhere the toolkit is given the icon.
void prepareWindowIcon(const QIcon& icon);

// Offers `window`, created but not yet shown, the program's icon.
void offerWindowIcon(QWidget* window);

// The frame that `window`, created but not yet shown, will get: zero when no window manager runs.
// A window's size is its outer size, frame and title bar included, but under a window manager the
// frame is known only once the window is mapped; this asks for it before, so that the window can
// be mapped at its exact outer size and place. Empty where the window manager does not say that
// it answers such a request (KWin), or does not answer in time: the frame is known only once the
// window is mapped then (mappedFrame).
std::optional<QMargins> expectedFrame(QWidget* window);

// The frame of `window`, just shown, once the window manager has put it in one: what it set in
// _NET_FRAME_EXTENTS (fluxbox sets it only after mapping), waited for up to `wait`; zero when no
// window manager runs, and empty where none was set in time. Outside X11 the toolkit's own.
std::optional<QMargins> mappedFrame(QWidget* window, std::chrono::milliseconds wait);

// Brings back `window`, blocked and minimised all the same: in place, without its taking the
// activation from the window that blocks it for longer than the window manager's own step.
// Mapping it again is not enough where the window manager keeps minimised windows mapped
// (mutter); it is asked as a taskbar would ask.
void restoreMinimised(QWidget* window);


// Offers the window manager to move `window` (drag by its title bar, the move of its window menu),
// or takes the offer back. Window managers that read the Motif hints (openbox, xfwm4, KWin) then
// also leave the move out of the actions they announce.
void offerMove(QWidget* window, bool offered);

// Asks that `window`, created but not yet shown, get no taskbar button of its own.
void keepOffTaskbar(QWidget* window);

}  // namespace winlayer::qt
