// Whether the display the toolkit is about to use can be used, asked before the toolkit starts.
// The toolkit would abort the program with a core dump and a page of plugin advice on a display
// that is named but unreachable (DISPLAY=:99 with no X server on it, a Wayland socket whose
// compositor has gone), on a screen the server does not have (DISPLAY=:0.1 on a one-screen
// server) or on a platform it does not know (QT_QPA_PLATFORM=nosuch), and would wait forever on
// an X server or a Wayland compositor that accepts the connection and never answers. Here the
// program says in one line what is missing and ends with 1 instead. The probes use no Qt: they run
// before it starts. Not here: anything after the toolkit has started (a server that goes away
// later ends the program the toolkit's way), nor the toolkit's own start (toolkit_start.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace winlayer::qt {

// The platforms in the order the toolkit tries them, from QT_QPA_PLATFORM (`named`),
// XDG_SESSION_TYPE (`session`) and WAYLAND_DISPLAY: those named ("wayland;xcb", each without the
// options of "xcb:display=:1"), else X11 in an X11 session, else Wayland first wherever a
// compositor is named or the session says it is a Wayland one, X11 alone otherwise.
std::vector<std::string> platformsToTry(std::string_view named, std::string_view session,
                                        std::string_view waylandDisplay);

// Empty when one of the platforms the toolkit will try can be used, else what was tried, e.g.
// "the X display :99 does not answer". Platforms that need no display (offscreen) can always be
// used; one the toolkit may not know is left to it, and to ToolkitStart (toolkit_start.h). Where a
// platform tried first took the connection and never answered, the toolkit is told to start on
// the next one that answers (QT_QPA_PLATFORM).
std::string unusableDisplay();

// Ends the program with "<program>: no graphical display found: <why>" and 1 when
// unusableDisplay() says why.
void requireUsableDisplay(const char* programName);

// Says on standard error "<program>: no graphical display found: <why>", the program named by the
// file name of `programName`.
void sayNoDisplay(const char* programName, std::string_view why);

}  // namespace winlayer::qt
