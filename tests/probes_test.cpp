// The parsers of what the program asks before its toolkit starts, on the strings a desktop hands
// it: QT_QPA_PLATFORM with XDG_SESSION_TYPE and WAYLAND_DISPLAY for the platforms whose display is
// probed, and DBUS_SESSION_BUS_ADDRESS for the socket of the session bus that is greeted. A
// platform misread probes the wrong display (and ends a program that would have run); a socket
// misread greets nothing and runs the program without its bus.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "winlayer/qt/probes/display.h"
#include "winlayer/qt/probes/session_bus.h"

namespace {

using Platforms = std::vector<std::string>;

TEST(Probes, ThePlatformsTriedAreThoseNamedElseTheSessionsElseWaylandWhereACompositorIsNamed) {
    const struct {
        std::string_view named, session, waylandDisplay;
        Platforms platforms;
    } cases[] = {
        {"", "", "", {"xcb"}},
        {"", "x11", "wayland-0", {"xcb"}},
        {"", "wayland", "", {"wayland", "xcb"}},
        {"", "", "wayland-0", {"wayland", "xcb"}},
        {"", "tty", "/run/user/1000/wayland-1", {"wayland", "xcb"}},
        {"xcb", "wayland", "wayland-0", {"xcb"}},
        {"wayland;xcb", "x11", "", {"wayland", "xcb"}},
        {"xcb:display=:1", "", "", {"xcb"}},
        {"wayland-egl;xcb:display=:1", "", "", {"wayland-egl", "xcb"}},
        {"offscreen", "", "", {"offscreen"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.named) + " | " + std::string(c.session) + " | " +
                     std::string(c.waylandDisplay));
        EXPECT_EQ(winlayer::qt::platformsToTry(c.named, c.session, c.waylandDisplay), c.platforms);
    }
}

TEST(Probes, AnAddressValueHasItsHexEscapesUndoneAndNothingElse) {
    const struct {
        std::string_view escaped, plain;
    } cases[] = {
        {"/tmp/dbus%2dabc", "/tmp/dbus-abc"},
        {"%2F%2f", "//"},
        {"a%41%", "aA%"},
        {"%%41", "%A"},
        {"100%", "100%"},
        {"x%4", "x%4"},
        {"%zz1", "%zz1"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(winlayer::qt::unescaped(c.escaped), c.plain) << c.escaped;
}

TEST(Probes, OnlyAUnixPathOrAbstractEntryNamesASocketToGreet) {
    const struct {
        std::string_view entry;
        std::string socket;
        bool abstract;
    } cases[] = {
        {"unix:path=/run/user/1000/bus", "/run/user/1000/bus", false},
        {"unix:abstract=/tmp/dbus-XYZ,guid=0123abcd", "/tmp/dbus-XYZ", true},
        {"unix:guid=0123abcd,path=/tmp/a%20b", "/tmp/a b", false},
        {"unix:tmpdir=/tmp", "", false},
        {"unix:runtime=yes", "", false},
        {"tcp:host=localhost,port=4711", "", false},
        {"unixpath=/tmp/bus", "", false},
        {"disabled:", "", false},
    };
    for (const auto& c : cases) {
        bool abstract = false;
        EXPECT_EQ(winlayer::qt::unixSocketOf(c.entry, abstract), c.socket) << c.entry;
        if (!c.socket.empty()) {
            EXPECT_EQ(abstract, c.abstract) << c.entry;
        }
    }
}

}  // namespace
