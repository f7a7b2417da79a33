// A live window on Qt: a top-level widget with a fixed single frame, its controls created in
// stored order (the first lies on top), its background colour and tiled picture, and the keys
// that act on the whole window (winlayer/window_keys.h), taken before the focused control sees
// them; Tab and Shift+Tab move the focus where the focus cycle says (winlayer/focus_cycle.h). The
// toolkit's tab chain is set to the same cycle, for the toolkit's own moves of the focus.
//
// A window that takes no input is disabled as the toolkit disables a widget, so its controls take
// no clicks or keys and screen readers hear that it is not available; its palette keeps the
// enabled colours, so nothing turns grey, and the control that had the focus gets it back. The
// window manager sees it too: no move is offered, a minimising is undone, and an activation
// passes to the window that blocks it (Application::blockerOf).
//
// Every close request, the window manager's included, goes to the layer's rule (winlayer/window.h);
// the window only hides, closes the popups of its controls' nested loops and deletes itself later.
#pragma once

#include <QPixmap>
#include <QWidget>
#include <string_view>
#include <utility>
#include <vector>

#include "winlayer/scale.h"
#include "winlayer/window.h"

namespace winlayer::qt {

class Window final : public QWidget, public winlayer::Window {
public:
    // Creates the window hidden, with its controls and picture at `scale`. An owned window is a
    // dialog, which the toolkit names to the window manager with its owner, the transient parent
    // it is given.
    Window(Application& application, const WindowTemplate& from, bool owned, Scale scale);
    ~Window() override;

    // The control of that name, or null.
    QWidget* control(std::string_view name) const;
    // The name of the window's control `control`; empty for anything else.
    std::string_view nameOf(const QWidget* control) const;

    // The controls that take the focus, in the order Tab visits them.
    std::vector<QWidget*> focusCycle() const;

    core::Text readContent(std::string_view box) const override;
    void writeContent(std::string_view box, const char* text) override;

    // What every place, size and font size of this window is multiplied by.
    Scale scale() const { return scale_; }

    bool takesInput() const override { return isEnabled(); }

    // Held by a control for as long as a nested loop of its own runs, e.g. around QMenu::exec:
    // a context menu built on the stack with the box as its parent would otherwise be freed twice,
    // once with the window destroyed inside the menu's loop, once when exec() returns.
    class NestedLoop : public winlayer::Window::NestedLoop {
    public:
        explicit NestedLoop(QWidget& control);
    };

protected:
    void hideAndEndOwnLoops() override;
    void destroyNatively() override;
    void enableInput(bool takes) override;
    bool isActive() const override { return isActiveWindow(); }
    std::string_view focusedControl() const override;
    void focusControl(std::string_view name) override;

    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Hands the activation of this blocked window to the window that blocks it.
    void activateBlocker();
    // Does what a key that acts on the whole window asks; false for any other key.
    bool actOnWindowKey(const QKeyEvent& event);
    void moveFocus(bool backward);

    Scale scale_;
    std::vector<std::pair<std::string_view, QWidget*>> controls_;  // in stored order
    QColor background_;
    QPixmap picture_;
    bool keepsLookWhenBlocked_ = false;
};

}  // namespace winlayer::qt
