/*
 * Reads two things the X server keeps on the first screen's root window, through the toolkit's own
 * X connection: the Xft.dpi line of its RESOURCE_MANAGER property, and its size in pixels. Each
 * call asks the server anew. Without an X connection, a call gives 0 or an empty rectangle.
 */
#include "winlayer/qt/x11/desktop_density.h"

#include <cstdlib>

#include <QByteArray>
#include <QGuiApplication>
#include <xcb/xcb.h>

#include "winlayer/qt/x11/x11_window_manager.h"

namespace winlayer::qt {
namespace {

xcb_screen_t* x11Screen(xcb_connection_t* x) {
    // The first screen the server lists; its root window is the one whose resources and size are
    // read.
    return xcb_setup_roots_iterator(xcb_get_setup(x)).data;
}

}  // namespace

double desktopDensity() {
    xcb_connection_t* x = x11Connection();
    if (!x) return 0;
    // The desktop's resources, one "name:\tvalue" a line, as `xrdb -merge` leaves them.
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        x,
        xcb_get_property(x, 0, x11Screen(x)->root, XCB_ATOM_RESOURCE_MANAGER, XCB_ATOM_STRING, 0,
                         1 << 16),
        nullptr);
    double density = 0;
    if (reply && reply->format == 8) {
        const QByteArray resources(static_cast<const char*>(xcb_get_property_value(reply)),
                                   xcb_get_property_value_length(reply));
        for (const QByteArray& line : resources.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon < 0 || line.left(colon).trimmed() != "Xft.dpi") continue;
            // "Xft.dpi: 144" or, as some desktops write it, "Xft.dpi: 144.5"
            density = line.mid(colon + 1).trimmed().toDouble();
        }
    }
    free(reply);
    return density;
}

QRect x11ScreenArea() {
    xcb_connection_t* x = x11Connection();
    if (!x) return {};
    const xcb_screen_t* screen = x11Screen(x);
    return QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels);
}

}  // namespace winlayer::qt
