#include "winlayer/qt/x11/x11_window_manager.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QWindow>
#include <xcb/xcb.h>

namespace winlayer::qt {
namespace {

using namespace std::chrono_literals;

// An answer to _NET_REQUEST_FRAME_EXTENTS takes a few milliseconds. Some window managers announce
// the request and never answer it (fluxbox): that costs this much once, and they are not asked
// again. An answer that comes later on a loaded machine only means that the window is brought to
// its size once mapped (mappedFrame).
constexpr auto frameAnswerTimeout = 50ms;

xcb_atom_t atom(xcb_connection_t* x, const char* name) { return x11Atom(x, name); }

// The window named by a WINDOW property, or none.
xcb_window_t windowProperty(xcb_connection_t* x, xcb_window_t of, xcb_atom_t property) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        x, xcb_get_property(x, 0, of, property, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t found = XCB_WINDOW_NONE;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
        found = *static_cast<xcb_window_t*>(xcb_get_property_value(reply));
    free(reply);
    return found;
}

// A window manager that follows the desktop conventions announces itself on the root window
// through a child window that names itself; without one a frame request would go unanswered.
bool windowManagerRuns(xcb_connection_t* x, xcb_window_t root) {
    const xcb_atom_t check = atom(x, "_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t child = windowProperty(x, root, check);
    return child != XCB_WINDOW_NONE && windowProperty(x, child, check) == child;
}

// Whether the window manager says that it answers `request` (a message or a property of the
// desktop conventions): a request it does not announce is ignored, and a wait for its answer only
// costs time.
bool windowManagerSupports(xcb_connection_t* x, xcb_window_t root, xcb_atom_t request) {
    const xcb_atom_t supported = atom(x, "_NET_SUPPORTED");
    bool found = false;
    // Some window managers announce a few hundred; read in pieces, up to a bound.
    for (uint32_t offset = 0; !found && offset < 4096;) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            x, xcb_get_property(x, 0, root, supported, XCB_ATOM_ATOM, offset, 256), nullptr);
        if (!reply || reply->format != 32) {
            free(reply);
            break;
        }
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / 4;
        found = std::find(atoms, atoms + count, request) != atoms + count;
        offset += static_cast<uint32_t>(count);
        const bool more = reply->bytes_after > 0 && count > 0;
        free(reply);
        if (!more) break;
    }
    return found;
}

std::optional<QMargins> frameExtents(xcb_connection_t* x, xcb_window_t window, xcb_atom_t extents) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        x, xcb_get_property(x, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QMargins> found;
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto* sides = static_cast<const uint32_t*>(xcb_get_property_value(reply));
        found = QMargins(static_cast<int>(sides[0]), static_cast<int>(sides[2]),
                         static_cast<int>(sides[1]), static_cast<int>(sides[3]));
    }
    free(reply);
    return found;
}

xcb_window_t rootWindow(xcb_connection_t* x) {
    return xcb_setup_roots_iterator(xcb_get_setup(x)).data->root;
}

// The frame the window manager has set on `window`, waited for until `deadline`.
std::optional<QMargins> awaitFrameExtents(xcb_connection_t* x, xcb_window_t window,
                                          std::chrono::steady_clock::time_point deadline) {
    const xcb_atom_t extents = atom(x, "_NET_FRAME_EXTENTS");
    while (true) {
        if (auto frame = frameExtents(x, window, extents)) return frame;
        if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(1ms);
    }
}

std::optional<QMargins> requestX11Frame(xcb_connection_t* x, xcb_window_t window) {
    const xcb_window_t root = rootWindow(x);
    if (!windowManagerRuns(x, root)) return QMargins();
    const xcb_atom_t requestType = atom(x, "_NET_REQUEST_FRAME_EXTENTS");
    static bool leftUnanswered = false;
    if (leftUnanswered || !windowManagerSupports(x, root, requestType)) return std::nullopt;

    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = window;
    request.type = requestType;
    xcb_send_event(x, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(x);
    std::optional<QMargins> frame =
        awaitFrameExtents(x, window, std::chrono::steady_clock::now() + frameAnswerTimeout);
    leftUnanswered = !frame;
    return frame;
}

// The icon's _NET_WM_ICON, made once by prepareWindowIcon.
std::vector<uint32_t>& windowIconProperty() {
    static std::vector<uint32_t> property;
    return property;
}

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr uint32_t motifFunctionsGiven = 1;
constexpr uint32_t motifAllFunctions = 1;  // with it, the other function bits are the ones withheld
constexpr uint32_t motifMove = 4;

}  // namespace

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return QGuiApplication::platformName() == QLatin1String("xcb") && x11 ? x11->connection()
                                                                         : nullptr;
}

xcb_atom_t x11Atom(xcb_connection_t* x, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    free(reply);
    return found;
}

void prepareWindowIcon(const QIcon& icon) {
    if (!x11Connection()) {
        QGuiApplication::setWindowIcon(icon);
        return;
    }
    std::vector<uint32_t>& property = windowIconProperty();
    for (const QSize& size : icon.availableSizes()) {
        const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
        property.push_back(static_cast<uint32_t>(image.width()));
        property.push_back(static_cast<uint32_t>(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            const auto* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
            property.insert(property.end(), line, line + image.width());
        }
    }
}

void offerWindowIcon(QWidget* window) {
    xcb_connection_t* x = x11Connection();
    const std::vector<uint32_t>& property = windowIconProperty();
    if (!x || property.empty()) return;
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()),
                        x11Atom(x, "_NET_WM_ICON"), XCB_ATOM_CARDINAL, 32,
                        static_cast<uint32_t>(property.size()), property.data());
}

std::optional<QMargins> expectedFrame(QWidget* window) {
    const WId id = window->winId();
    if (xcb_connection_t* x = x11Connection())
        return requestX11Frame(x, static_cast<xcb_window_t>(id));
    // Other platforms (the offscreen one of the tests) know their frame before mapping.
    return window->windowHandle()->frameMargins();
}

std::optional<QMargins> mappedFrame(QWidget* window, std::chrono::milliseconds wait) {
    xcb_connection_t* x = x11Connection();
    if (!x) return window->windowHandle()->frameMargins();
    if (!windowManagerRuns(x, rootWindow(x))) return QMargins();
    xcb_flush(x);  // the map request, which the toolkit may still hold
    return awaitFrameExtents(x, static_cast<xcb_window_t>(window->winId()),
                             std::chrono::steady_clock::now() + wait);
}

void restoreMinimised(QWidget* window) {
    xcb_connection_t* x = x11Connection();
    // The toolkit's own un-minimising maps the window again, which brings back a window only
    // where minimising unmapped it. An activation from a pager (source 2) brings it back on every
    // window manager; the window that blocks it then takes the activation over (window.h).
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    if (!x) return;
    const xcb_atom_t activeWindow = atom(x, "_NET_ACTIVE_WINDOW");
    if (!windowManagerSupports(x, rootWindow(x), activeWindow)) return;
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = 32;
    request.window = static_cast<xcb_window_t>(window->winId());
    request.type = activeWindow;
    request.data.data32[0] = 2;
    request.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x, 0, rootWindow(x),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    xcb_flush(x);
}

void offerMove(QWidget* window, bool offered) {
    xcb_connection_t* x = x11Connection();
    if (!x) return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t motif = atom(x, "_MOTIF_WM_HINTS");
    uint32_t hints[5] = {motifFunctionsGiven, motifAllFunctions, 0, 0, 0};
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(x, xcb_get_property(x, 0, id, motif, motif, 0, 5), nullptr);
    if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == sizeof hints)
        std::memcpy(hints, xcb_get_property_value(reply), sizeof hints);
    free(reply);
    if (!(hints[0] & motifFunctionsGiven)) {
        hints[0] |= motifFunctionsGiven;
        hints[1] = motifAllFunctions;
    }
    const bool bitsWithhold = (hints[1] & motifAllFunctions) != 0;
    if (bitsWithhold == offered) {
        hints[1] &= ~motifMove;
    } else {
        hints[1] |= motifMove;
    }
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, id, motif, motif, 32, 5, hints);
    xcb_flush(x);
}

void keepOffTaskbar(QWidget* window) {
    xcb_connection_t* x = x11Connection();
    if (!x) return;
    // Before the first map a client writes its state itself; the toolkit adds its own states to
    // this one when it maps the window.
    const xcb_atom_t skipTaskbar = atom(x, "_NET_WM_STATE_SKIP_TASKBAR");
    xcb_change_property(x, XCB_PROP_MODE_APPEND, static_cast<xcb_window_t>(window->winId()),
                        atom(x, "_NET_WM_STATE"), XCB_ATOM_ATOM, 32, 1, &skipTaskbar);
}

}  // namespace winlayer::qt
