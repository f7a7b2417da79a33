/*
 * Starts frontlite. If answerCommandLine returns an exit code for the given arguments, that code
 * is returned at once. Otherwise the front-end window is registered and run.
 */
#include "frontlite/front_end_window.h"
#include "winlayer/application.h"
#include "winlayer/command_line.h"

int main(int argc, char** argv) {
    const winlayer::ProgramAbout about{
        "frontlite", "Composes Clash and Base64 conversion links for a backend on this computer."};
    if (auto exitCode = winlayer::answerCommandLine(argc, argv, about)) return *exitCode;
    winlayer::Application application(argv[0], {&frontlite::frontEndWindow()});
    return application.run(frontlite::frontEndWindow());
}
