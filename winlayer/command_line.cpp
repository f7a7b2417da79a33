#include "winlayer/command_line.h"

#include <cstdlib>
#include <span>

namespace winlayer {
namespace {

[[maybe_unused]] bool named(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
}

// An X server (DISPLAY), a Wayland compositor (WAYLAND_DISPLAY), or a platform chosen by hand,
// e.g. QT_QPA_PLATFORM=offscreen for a headless run. Whether a named display answers is the
// toolkit backend's question, asked just before the toolkit starts. A Windows program always has
// its desktop.
bool displayNamed() {
#ifdef _WIN32
    return true;
#else
    return named("DISPLAY") || named("WAYLAND_DISPLAY") || named("QT_QPA_PLATFORM");
#endif
}

}  // namespace

std::optional<int> answerCommandLine(int argc, char** argv, const ProgramAbout& about,
                                     std::ostream& out, std::ostream& err) {
    for (std::string_view argument : std::span(argv, static_cast<std::size_t>(argc)).subspan(1)) {
        if (argument == "--version") {
            out << about.name << ' ' << about.version << '\n';
        } else if (argument == "--help") {
            out << "Usage: " << about.name << " [--help | --version]\n"
                << about.summary << "\n"
                   "It opens no network connection and writes no file.\n"
                   "\n"
                   "  --help     show this help and exit\n"
                   "  --version  show the program's name and version and exit\n"
                   "\n"
                   "Any other argument is ignored. Exit status: 0; 1 when no graphical display is\n"
                   "found (neither DISPLAY nor WAYLAND_DISPLAY is set, or the display named does\n"
                   "not answer); 255 after a fatal error has been reported in a message box.\n";
        } else {
            continue;
        }
        out.flush();
        return 0;
    }
    if (!displayNamed()) {
        err << about.name << ": no graphical display found: neither DISPLAY nor WAYLAND_DISPLAY "
                             "is set\n";
        return 1;
    }
    return std::nullopt;
}

}  // namespace winlayer
