// A live window as the programs and the application see it, whatever the toolkit: built from its
// template when it is opened and destroyed when it is closed, so nothing of it survives a closing.
// Handlers reach the window's edit boxes by name and the application that opened it. Each backend
// derives the toolkit's own window from this and gives it its controls, drawing and keys.
//
// The life of every window is kept here, once for all toolkits:
// - created hidden by the toolkit, with its controls; the application knows it from then on;
// - shown, once its created event has run;
// - blocked and unblocked: a window opened modally blocks the program's other unowned windows and
//   keeps the record of what it blocked (BlockedWindows); the control that had the focus when the
//   window was blocked, or when it lost the activation, gets it back once the window takes input
//   and is active again, as a window continues where the user left it;
// - close requested (the close box, Esc, the window manager, a handler): refused while the window
//   takes no input, as it refuses every input; otherwise the windows it blocked get their state
//   back first, while it still exists, so that one of them can take the activation;
// - destroyed, but never while a nested loop of its own runs (an edit box's context menu): a close
//   accepted meanwhile hides the window and ends those loops at once, and the window is destroyed
//   once the last of them has returned. Destroyed inside the loop, the menu's owner would be freed
//   under the menu, and freed once more when the menu returns.
// A backend gives only the primitives below (take or refuse input, which control has the focus,
// hide and end its own loops, destroy), the toolkit's creating and showing, a NestedLoop around
// each loop of a control, and, where its toolkit does not keep a window's focus across
// activations itself, each change of activation.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "core/edit_boxes.h"
#include "winlayer/window_template.h"

namespace winlayer {

class Application;
class Window;

// What one blocker (a modal window, the information box) blocked: each window together with
// whether it took input just before. Released, every window that is still open gets exactly that
// state back, e.g. a window that an earlier modal window had blocked stays blocked.
class BlockedWindows {
public:
    explicit BlockedWindows(const Application& application) : application_(application) {}

    // Blocks each of `windows`, remembering whether it took input.
    void block(const std::vector<Window*>& windows);
    void release();

private:
    const Application& application_;
    std::vector<std::pair<Window*, bool>> record_;  // (window, took input before)
};

class Window : public core::EditBoxes {
public:
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The window keeps its template by reference: templates are constants of the program that
    // outlive every window opened from them.
    const WindowTemplate& windowTemplate() const { return template_; }
    Application& application() const { return application_; }

    // Owned windows are those opened modally: owned by the program's hidden owner window, they
    // have no taskbar button and are never blocked by another modal opening.
    bool isOwned() const { return owned_; }
    // Shown, and not closing: a closing window is hidden at once, even while it still exists.
    bool isShown() const { return stage_ == Stage::Shown; }

    // Whether the user's clicks, keys and close requests reach the window. A window that does
    // not take input keeps its look: a window under a modal one shows no reaction, not grey.
    virtual bool takesInput() const = 0;
    // Keeps the control with the focus when the window stops taking input, and gives the focus
    // back to it when the window takes input again, at once if the window is active.
    void setTakesInput(bool takes);

    // The window lost or gained the activation: the control with the focus is kept, or gets the
    // focus back. For a toolkit that does not keep each window's focus itself (Win32).
    void activationChanged(bool active);

    // Blocks each of `others` for as long as this window, opened modally, exists.
    void blockWhileModal(const std::vector<Window*>& others);

    // Every close request, whoever makes it, as described above. The window may be gone on return.
    void requestClose();

    // A click on one of the window's buttons, whoever makes it: the user, a screen reader's
    // default action, or another program (BM_CLICK, which reaches a button that the toolkit
    // leaves enabled inside a window that takes no input). Its handler runs only while the window
    // is shown and takes input, as a key reaches it only then.
    void click(const ClickBinding& binding);

    // Held by a control for as long as a nested loop of its own runs, e.g. around a context
    // menu's. `window` may be null: a control outside the program's windows.
    class NestedLoop {
    public:
        explicit NestedLoop(Window* window);
        ~NestedLoop();
        NestedLoop(const NestedLoop&) = delete;
        NestedLoop& operator=(const NestedLoop&) = delete;

    private:
        Window* window_;
    };

protected:
    Window(Application& application, const WindowTemplate& from, bool owned);

    // Hides the window, and ends the nested loops of its controls (closes their popups); each
    // returns soon after, and the last destroys the window.
    virtual void hideAndEndOwnLoops() = 0;
    // Destroys the window, its native one and this object, at once or as soon as the event being
    // handled has returned. The layer does not touch the window once it has asked.
    virtual void destroyNatively() = 0;

    // Lets the user's input reach the window, or no longer (see takesInput).
    virtual void enableInput(bool takes) = 0;
    virtual bool isActive() const = 0;
    // The name of the window's control that has the focus; empty when none has.
    virtual std::string_view focusedControl() const = 0;
    // Gives the focus to the named control of the window, which is active.
    virtual void focusControl(std::string_view name) = 0;

private:
    friend class Application;  // marks the window shown
    enum class Stage { Created, Shown, Closing, Destroying };

    Application& application_;
    const WindowTemplate& template_;
    const bool owned_;
    Stage stage_ = Stage::Created;
    int nestedLoops_ = 0;  // of the controls, running now
    // The control that gets the focus back; at first the first of the focus cycle.
    std::string_view focusOnReturn_;
    BlockedWindows blocked_;
};

}  // namespace winlayer
