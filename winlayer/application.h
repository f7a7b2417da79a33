// The application: the window layer of one program, set up once in main. It reads the program's
// window templates, opens windows from them (normally, or modally with a nested event loop),
// shows the information box and the run-time error report, and applies the end rule: whenever a
// window has been destroyed and none is left open, the event loop ends with exit code 0.
// Programs never count windows, block them or quit themselves.
//
// This object owns all of the layer's state: the open windows and, through the toolkit's backend,
// the toolkit itself and the hidden owner window of modal windows.
// What is said here holds for every toolkit; each backend implements the Toolkit part.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <string_view>
#include <vector>

#include "winlayer/toolkit.h"
#include "winlayer/window.h"
#include "winlayer/window_template.h"

namespace winlayer {

class Application {
public:
    // Sets up the platform's toolkit (platformToolkit) and reads the program's window templates
    // once: a damaged template ends the program through the run-time error report. The command
    // line is not read.
    Application(char* programName, std::initializer_list<const WindowTemplate*> templates)
        : Application(platformToolkit(programName), templates) {}
    // The same on a toolkit of the caller's, as the tests use it.
    Application(std::unique_ptr<Toolkit> toolkit,
                std::initializer_list<const WindowTemplate*> templates);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Opens the start window and runs the event loop; returns its exit code. A start window that
    // cannot be opened ends the program through the run-time error report.
    int run(const WindowTemplate& startWindow);

    // Creates the window hidden, centred on the primary screen by its outer size, runs its created
    // event, then shows and activates it with the focus on its initial control. Null when the
    // window cannot be created, or when its created event closed it.
    Window* open(const WindowTemplate& from);

    // Opens the window as open() does, but owned by the program's hidden owner window, so that it
    // has no taskbar button of its own, and blocks the program's other unowned windows until it
    // closes. Runs a nested event loop until the window has been destroyed (or the program is
    // asked to quit), then returns true. False at once, with nothing blocked, when the window
    // cannot be created.
    bool openModal(const WindowTemplate& from);

    // The information box: caption "信息：", the message, one OK button, no icon and no owner.
    // Blocks the program's windows until it is dismissed, in whatever way.
    void showInformation(std::string_view message);

    // The run-time error report that the backend installed: a message box captioned "错误"
    // naming the failure, after which the process ends with exit code -1.
    [[noreturn]] static void fatal(std::string_view message);

    std::size_t openWindowCount() const { return openWindows_.size(); }
    bool isOpen(const Window* window) const;

    // The window that blocks `window`, to which the activation passes when the user tries to
    // activate `window`: the latest modal window that is shown and takes input. Null when none
    // is (the information box is the toolkit's).
    Window* blockerOf(const Window& window) const;
    // The program's first unowned window that is shown (in frontdual the mode window): a modal
    // window is kept above it where the desktop knows no hidden owner. Null when there is none.
    Window* firstShownUnownedWindow() const;

private:
    friend class Window;  // tells of its coming into being and of its end
    void windowOpened(Window& window);
    void windowDestroyed(Window& window);

    // Runs the created event while the window is hidden, then shows it. False when the handler
    // closed the window.
    bool deliverCreatedAndShow(Window& window);
    // The program's windows that a modal opening of `modal` blocks: open and unowned.
    std::vector<Window*> blockedBy(const Window* modal) const;

    std::unique_ptr<Toolkit> toolkit_;
    std::vector<Window*> openWindows_;
    bool eventLoopRuns_ = false;
};

}  // namespace winlayer
