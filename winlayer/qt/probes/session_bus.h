// Which session bus the toolkit's accessibility bridge may use, settled before the toolkit starts.
// The bridge asks the session bus for the accessibility bus on the main thread, as the first
// label is named, and waits for the answer: a bus that took the connection and never answers
// (a hung dbus-daemon, a socket some other program holds open) would keep the first window from
// ever showing. It uses no Qt: it runs before Qt starts. Not here: the accessibility itself
// (controls.h), and any later use of the bus.
#pragma once

#include <string>
#include <string_view>

namespace winlayer::qt {

// A D-Bus address value with its %xx escapes undone, e.g. "/tmp/dbus%2dabc" is "/tmp/dbus-abc";
// a "%" not followed by two hex digits stays as it is.
std::string unescaped(std::string_view value);

// The socket of a "unix:path=..." or "unix:abstract=..." entry of a D-Bus address, unescaped,
// `abstract` telling which; empty for any other kind of entry (tcp:, launchd:, unix:tmpdir= which
// only a server listens on), which is not probed.
std::string unixSocketOf(std::string_view entry, bool& abstract);

// With no bus announced, the program uses the one libdbus would find without starting anything:
// the user's bus at $XDG_RUNTIME_DIR/bus (a socket of the user's own), else the bus the X session
// announces for autolaunch (the owner of the _DBUS_SESSION_BUS_SELECTION_<user>_<machine id>
// selection and its _DBUS_SESSION_BUS_ADDRESS property, read without running dbus-launch). Screen
// readers and input methods (fcitx5, ibus) talk to the program over that bus. Where there is none,
// or the bus found or announced does not answer a greeting in time, the program runs without a
// session bus: DBUS_SESSION_BUS_ADDRESS becomes "disabled:", which libdbus refuses at once, so
// that it neither starts a bus of its own through dbus-launch nor waits. The bridge then reaches
// a screen reader's bus through the X root window's AT_SPI_BUS property, as in a plain X session;
// a bus that answers is left as it is.
void settleSessionBus();

}  // namespace winlayer::qt
