// Whether the display the toolkit is about to use can be used, asked before the toolkit starts.
// The toolkit would abort the program with a core dump and a page of plugin advice on a display
// that is named but unreachable (DISPLAY=:99 with no X server on it, a Wayland socket whose
// compositor has gone), on a screen the server does not have (DISPLAY=:0.1 on a one-screen
// server) or on a platform it does not know (QT_QPA_PLATFORM=nosuch), and would wait forever on
// an X server or a Wayland compositor that accepts the connection and never answers. Here the program says in one line what
// is missing and ends with 1 instead. Not here: anything after the toolkit has started (a server
// that goes away later ends the program the toolkit's way).
#pragma once

#include <string>

namespace winlayer::qt {

// Empty when one of the platforms the toolkit will try can be used, else what was tried, e.g.
// "the X display :99 does not answer". Platforms that need no display (offscreen) can always be
// used; one the toolkit may not know is left to it, and to ToolkitStart below. Where a platform
// tried first took the connection and never answered, the toolkit is told to start on the next
// one that answers (QT_QPA_PLATFORM).
std::string unusableDisplay();

// Ends the program with "<program>: no graphical display found: <why>" and 1 when
// unusableDisplay() says why.
void requireUsableDisplay(const char* programName);

// Held while the toolkit's application object is made. The toolkit's messages meanwhile are held
// back and passed on once it has started; if it cannot start on any platform it would abort, and
// the program ends with one line and 1 instead. With XDG_RUNTIME_DIR unset, the toolkit's start
// would make /tmp/runtime-<user> and leave it, with a warning, only to look there for a Flatpak
// sandbox's marker file: meanwhile that variable and TMPDIR, where the toolkit falls back to,
// name /dev/null, where no directory can be made, so that it looks no further and writes nothing,
// and its notes on that are dropped.
class ToolkitStart {
public:
    explicit ToolkitStart(const char* programName);
    ~ToolkitStart();
    ToolkitStart(const ToolkitStart&) = delete;
    ToolkitStart& operator=(const ToolkitStart&) = delete;
};

}  // namespace winlayer::qt
