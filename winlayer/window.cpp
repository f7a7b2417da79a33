#include "winlayer/window.h"

#include "winlayer/application.h"

namespace winlayer {

Window::Window(Application& application, const WindowTemplate& from, bool owned)
    : application_(application), template_(from), owned_(owned) {}

Window::~Window() = default;

void Window::blockWhileModal(const std::vector<Window*>& others) {
    for (Window* other : others) {
        blocked_.emplace_back(other, other->takesInput());
        other->setTakesInput(false);
    }
}

void Window::releaseBlocked() {
    for (const auto& [window, tookInput] : blocked_) {
        if (application_.isOpen(window)) window->setTakesInput(tookInput);
    }
    blocked_.clear();
}

}  // namespace winlayer
