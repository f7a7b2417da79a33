/*
 * Keeps the life of every window once for all toolkits. BlockedWindows records each blocked
 * window's input state and gives it back. Window moves through its stages, keeps the focused
 * control while input or the activation is lost, and delays destruction while its nested loops
 * run. In this file, requestClose and the last NestedLoop to end are the only callers of
 * destroyNatively, each after setting the stage to Destroying.
 */
#include "winlayer/window.h"

#include "winlayer/application.h"
#include "winlayer/focus_cycle.h"

namespace winlayer {

void BlockedWindows::block(const std::vector<Window*>& windows) {
    for (Window* window : windows) {
        // The state is recorded before it is changed, so a window an earlier modal window had
        // blocked records false and stays blocked on release.
        record_.emplace_back(window, window->takesInput());
        window->setTakesInput(false);
    }
}

void BlockedWindows::release() {
    for (const auto& [window, tookInput] : record_) {
        // A recorded window may have closed since it was blocked; isOpen keeps such a window from
        // being touched.
        if (application_.isOpen(window)) window->setTakesInput(tookInput);
    }
    record_.clear();
}

Window::Window(Application& application, const WindowTemplate& from, bool owned)
    : application_(application), template_(from), owned_(owned), blocked_(application) {
    // A template with no control that takes the focus leaves the name empty, so activationChanged
    // restores nothing.
    if (const FocusMove first = focusMove(from, {}, false); first.to) focusOnReturn_ = first.to->name;
    application.windowOpened(*this);
}

// Also when the window goes in a way of the toolkit's own, without a close request.
Window::~Window() {
    // Releasing here also unblocks the other windows when this one goes without a close request.
    blocked_.release();
    application_.windowDestroyed(*this);
}

void Window::setTakesInput(bool takes) {
    // Repeating the current state changes nothing, so the kept focus is not overwritten.
    if (takes == takesInput()) return;
    // A window that stops taking input loses the focus, and not always with its activation.
    if (!takes) activationChanged(false);
    enableInput(takes);
    if (takes && isActive()) activationChanged(true);
}

void Window::activationChanged(bool active) {
    if (!active) {
        // With no control focused, the name kept earlier stays.
        if (const std::string_view focused = focusedControl(); !focused.empty())
            focusOnReturn_ = focused;
    } else if (takesInput() && !focusOnReturn_.empty()) {
        focusControl(focusOnReturn_);
    }
}

void Window::blockWhileModal(const std::vector<Window*>& others) { blocked_.block(others); }

void Window::click(const ClickBinding& binding) {
    if (isShown() && takesInput()) binding.handler(*this);
}

void Window::requestClose() {
    // A second request while closing or destroying is ignored, so destroyNatively is asked only
    // once.
    if (stage_ == Stage::Closing || stage_ == Stage::Destroying || !takesInput()) return;
    blocked_.release();
    if (nestedLoops_ > 0) {
        stage_ = Stage::Closing;  // destroyed by the last NestedLoop to end
        hideAndEndOwnLoops();
        return;
    }
    stage_ = Stage::Destroying;
    destroyNatively();
}

Window::NestedLoop::NestedLoop(Window* window) : window_(window) {
    if (window_) ++window_->nestedLoops_;
}

Window::NestedLoop::~NestedLoop() {
    // Two loops running: the first to end leaves the count at 1 and returns; the second brings it
    // to 0 and destroys only if a close was accepted meanwhile.
    if (!window_ || --window_->nestedLoops_ > 0 || window_->stage_ != Stage::Closing) return;
    window_->stage_ = Stage::Destroying;
    window_->destroyNatively();
}

}  // namespace winlayer
