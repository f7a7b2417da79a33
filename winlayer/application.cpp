/*
 * Keeps the list of open windows, which each Window fills and empties through windowOpened and
 * windowDestroyed, and uses it to block windows, to find the blocker of a window and to end the
 * event loop. Both open and openModal check the template, have the toolkit create the window
 * hidden, run its created handler and only then show it. openModal also blocks the other unowned
 * windows and runs a nested loop on the toolkit until the window is destroyed.
 */
#include "winlayer/application.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "core/fatal.h"

namespace winlayer {

Application::Application(std::unique_ptr<Toolkit> toolkit,
                         std::initializer_list<const WindowTemplate*> templates)
    : toolkit_(std::move(toolkit)) {
    // Every template is checked here, before any window exists; one faulty template ends the
    // program.
    if (std::any_of(templates.begin(), templates.end(),
                    [](const WindowTemplate* t) { return findTemplateFault(*t).has_value(); })) {
        fatal("载入窗口模板数据段出错!");
    }
}

Application::~Application() = default;

int Application::run(const WindowTemplate& startWindow) {
    if (!open(startWindow)) fatal("载入启动窗口失败");
    // The flag is set only while the outer loop runs, so windows destroyed before run() never ask
    // the toolkit to quit.
    eventLoopRuns_ = true;
    const int exitCode = toolkit_->runEventLoop();
    eventLoopRuns_ = false;
    return exitCode;
}

Window* Application::open(const WindowTemplate& from) {
    // Checked again per opening: a faulty template yields null without the toolkit being asked for
    // a window.
    if (findTemplateFault(from)) return nullptr;
    Window* window = toolkit_->createHidden(*this, from, false);
    return window && deliverCreatedAndShow(*window) ? window : nullptr;
}

bool Application::openModal(const WindowTemplate& from) {
    if (findTemplateFault(from)) return false;
    Window* window = toolkit_->createHidden(*this, from, true);
    if (!window) return false;
    // The created handler already closed the window: there is nothing to wait for, so nothing is
    // blocked.
    if (!deliverCreatedAndShow(*window)) return true;
    window->blockWhileModal(blockedBy(window));
    toolkit_->runUntilDestroyed(*window);
    return true;
}

void Application::showInformation(std::string_view message) {
    // The box is task-modal: the program's windows take no input while it is up, and each gets
    // back the state it had before once it is dismissed.
    BlockedWindows blocked(*this);
    blocked.block(openWindows_);
    toolkit_->showInformation(message);
    blocked.release();
}

void Application::fatal(std::string_view message) { core::fatal(message); }

bool Application::isOpen(const Window* window) const {
    return std::find(openWindows_.begin(), openWindows_.end(), window) != openWindows_.end();
}

Window* Application::blockerOf(const Window& window) const {
    // Searched from the latest opened window backwards, so the newest qualifying owned window
    // wins; the asked window itself never blocks itself.
    const auto blocker = std::find_if(openWindows_.rbegin(), openWindows_.rend(), [&](Window* w) {
        return w != &window && w->isOwned() && w->isShown() && w->takesInput();
    });
    return blocker == openWindows_.rend() ? nullptr : *blocker;
}

Window* Application::firstShownUnownedWindow() const {
    const auto first = std::find_if(openWindows_.begin(), openWindows_.end(),
                                    [](Window* w) { return !w->isOwned() && w->isShown(); });
    return first == openWindows_.end() ? nullptr : *first;
}

void Application::windowOpened(Window& window) { openWindows_.push_back(&window); }

void Application::windowDestroyed(Window& window) {
    std::erase(openWindows_, &window);
    if (openWindows_.empty() && eventLoopRuns_) toolkit_->quitEventLoop(0);
}

bool Application::deliverCreatedAndShow(Window& window) {
    if (const Handler& created = window.windowTemplate().created) {
        created(window);
        // A handler that destroys the window has it erased from openWindows_ by windowDestroyed,
        // so this check tells a closed window from a live one.
        if (!isOpen(&window)) return false;
    }
    toolkit_->show(window);
    // The stage turns Shown only after the toolkit has shown the window.
    window.stage_ = Window::Stage::Shown;
    return true;
}

std::vector<Window*> Application::blockedBy(const Window* modal) const {
    std::vector<Window*> others;
    std::copy_if(openWindows_.begin(), openWindows_.end(), std::back_inserter(others),
                 [&](Window* other) { return other != modal && !other->isOwned(); });
    return others;
}

}  // namespace winlayer
