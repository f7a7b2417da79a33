// The toolkit's own start, watched: what it says meanwhile is held back, and a start on no
// platform at all ends the program with one line instead of an abort.
#pragma once

namespace winlayer::qt {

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
