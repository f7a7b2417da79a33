// What the application asks of a window toolkit. Each backend implements it once, with the
// toolkit's own facilities: its windows and controls, its event loop, its message boxes.
#pragma once

#include <memory>
#include <string_view>

#include "winlayer/window_template.h"

namespace winlayer {

// The size of the one font of every window and control: a Chinese desktop's default GUI font,
// 9 points at 96 dots per inch, 12 pixels. It is enlarged only by the desktop's whole scale factor,
// as every place of a template is, so that no density setting changes what fits in a control;
// each backend picks the face.
inline constexpr int defaultFontPixels = 12;

class Application;
class Window;

class Toolkit {
public:
    virtual ~Toolkit() = default;

    // The window and its controls, hidden, centred on the primary screen by the window's outer
    // size, with the focus waiting on the first control of its focus cycle. An owned window is
    // owned by the program's hidden owner window. Null when the window cannot be created.
    virtual Window* createHidden(Application& application, const WindowTemplate& from,
                                 bool owned) = 0;
    // Shows and activates a window made by createHidden.
    virtual void show(Window& window) = 0;

    virtual int runEventLoop() = 0;
    // Asks every running event loop, nested ones included, to end; the outermost returns `code`.
    virtual void quitEventLoop(int code) = 0;
    // A nested event loop that runs until `window` has been destroyed or the program is asked
    // to quit.
    virtual void runUntilDestroyed(Window& window) = 0;

    // A message box captioned "信息：" with the message, one OK button and no icon, without owner;
    // returns when it has been dismissed.
    virtual void showInformation(std::string_view message) = 0;
};

// The platform's toolkit, set up for the program: pixel sizes taken literally, the default GUI
// font, the program icon, the run-time error report installed. Defined by each backend, once;
// a program gets it through Application's constructor.
std::unique_ptr<Toolkit> platformToolkit(char* programName);

}  // namespace winlayer
