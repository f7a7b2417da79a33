/*
 * Starts frontdual. When answerCommandLine yields an exit code, the program returns it at once.
 * Otherwise it registers all three window templates with the application and runs from the mode
 * window.
 */
#include "frontdual/local_window.h"
#include "frontdual/mode_window.h"
#include "frontdual/online_window.h"
#include "winlayer/application.h"
#include "winlayer/command_line.h"

int main(int argc, char** argv) {
    const winlayer::ProgramAbout about{
        "frontdual",
        "Composes conversion links for a local backend or an online conversion service."};
    if (auto exitCode = winlayer::answerCommandLine(argc, argv, about)) return *exitCode;
    winlayer::Application application(
        argv[0], {&frontdual::modeWindow(), &frontdual::localWindow(), &frontdual::onlineWindow()});
    return application.run(frontdual::modeWindow());
}
