// A live window as the programs and the application see it, whatever the toolkit: built from its
// template when it is opened and destroyed when it is closed, so nothing of it survives a closing.
// Handlers reach the window's edit boxes by name and the application that opened it. Each backend
// derives the toolkit's own window from this and gives it its controls, drawing and keys.
//
// A window opened modally blocks the program's other windows and keeps the record of what it
// blocked: each window together with whether it took input just before. Closing it gives every
// window that is still open exactly that state back, before the modal window is destroyed.
#pragma once

#include <utility>
#include <vector>

#include "core/edit_boxes.h"
#include "winlayer/window_template.h"

namespace winlayer {

class Application;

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

    // Whether the user's clicks, keys and close requests reach the window. A window that does
    // not take input keeps its look: a window under a modal one shows no reaction, not grey.
    virtual bool takesInput() const = 0;
    virtual void setTakesInput(bool takes) = 0;

    // Blocks each of `others`, remembering whether it took input just before.
    void blockWhileModal(const std::vector<Window*>& others);
    // Gives each window blocked by this one that is still open its remembered state back.
    void releaseBlocked();

protected:
    Window(Application& application, const WindowTemplate& from, bool owned);

private:
    Application& application_;
    const WindowTemplate& template_;
    const bool owned_;
    std::vector<std::pair<Window*, bool>> blocked_;  // (window, took input before)
};

}  // namespace winlayer
