// What a program settles before its toolkit starts: the two options it reads from its command
// line, --help and --version, answered on standard output, so that `frontlite --version` works
// over ssh with no display and a packager's script can ask without a window flashing up; and
// whether a graphical display is named at all, since without one the toolkit aborts the program
// with a core dump instead of saying what is missing. Every other argument is ignored: a desktop
// may start a program with whatever a launcher or file manager adds ("-session abc", a file
// name), and the program opens its windows all the same.
// It knows no toolkit, and nothing of how windows are opened.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

#include "program_version.h"

namespace winlayer {

// What --help and --version tell about a program.
struct ProgramAbout {
    std::string_view name;     // as the program is started, e.g. "frontlite"
    std::string_view summary;  // one sentence saying what it does
    std::string_view version = programVersion;
};

// The exit code when the program ends here: 0 after writing the answer to the first --help or
// --version among the arguments to `out`; 1 after saying on `err` that no graphical display is
// named in the environment. Nothing when the program should go on and open its windows.
// C's streams, not iostreams: on Windows, where the C++ library is linked into each .exe, the
// iostreams and the locale tables they bring would be half of the program's size.
// On Windows a program of the window subsystem gets no console of its own: when its standard
// output goes nowhere (started from a console window, not redirected), the answer goes to the
// console of the program that started it, if it has one.
std::optional<int> answerCommandLine(int argc, char** argv, const ProgramAbout& about,
                                     std::FILE* out = stdout, std::FILE* err = stderr);

// Where an answer meant for `out` is written: `out`, unless it is a standard output that goes
// nowhere and the platform has a console of the starting program to write to instead. Defined by
// each backend, beside platformToolkit, which every program links.
std::FILE* answerStream(std::FILE* out);

}  // namespace winlayer
