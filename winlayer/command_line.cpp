#include "winlayer/command_line.h"

#include <cstdlib>
#include <span>
#include <string>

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

// What the exit status means, as --help says it: Windows has no display to be missing, and a
// fatal error ends the process with -1, which cmd and PowerShell show as -1 (the exit code read
// as unsigned is 4294967295); a POSIX shell sees the low byte, 255.
#ifdef _WIN32
constexpr std::string_view exitStatus =
    "Any other argument is ignored. Exit status: 0; -1 (4294967295 read as unsigned) after\n"
    "a fatal error has been reported in a message box.\n";
#else
constexpr std::string_view exitStatus =
    "Any other argument is ignored. Exit status: 0; 1 when no graphical display is\n"
    "found (neither DISPLAY nor WAYLAND_DISPLAY is set, or the display named does\n"
    "not answer); 255 after a fatal error has been reported in a message box.\n";
#endif

void write(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
}

}  // namespace

std::optional<int> answerCommandLine(int argc, char** argv, const ProgramAbout& about,
                                     std::FILE* out, std::FILE* err) {
    for (std::string_view argument : std::span(argv, static_cast<std::size_t>(argc)).subspan(1)) {
        std::string answer;
        if (argument == "--version") {
            answer.append(about.name).append(" ").append(about.version).append("\n");
        } else if (argument == "--help") {
            answer.append("Usage: ").append(about.name).append(" [--help | --version]\n");
            answer.append(about.summary).append("\n");
            answer.append("It opens no network connection and writes no file.\n"
                          "\n"
                          "  --help     show this help and exit\n"
                          "  --version  show the program's name and version and exit\n"
                          "\n");
            answer.append(exitStatus);
        } else {
            continue;
        }
        std::FILE* stream = answerStream(out);
        write(stream, answer);
        std::fflush(stream);
        return 0;
    }
    if (!displayNamed()) {
        write(err, about.name);
        write(err, ": no graphical display found: neither DISPLAY nor WAYLAND_DISPLAY is set\n");
        return 1;
    }
    return std::nullopt;
}

}  // namespace winlayer
