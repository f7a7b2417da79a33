#include "winlayer/qt/window.h"

#include <algorithm>
#include <cstring>

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>

#include "winlayer/application.h"
#include "winlayer/focus_cycle.h"
#include "winlayer/qt/controls.h"
#include "winlayer/qt/edit_box/edit_box.h"
#include "winlayer/qt/text.h"
#include "winlayer/qt/x11/x11_window_manager.h"
#include "winlayer/window_keys.h"

namespace winlayer::qt {

namespace {

// A fixed single frame with the icon, the title, minimise and close, but no maximise.
constexpr Qt::WindowFlags frameFlags = Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                                       Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                                       Qt::WindowCloseButtonHint;

// Whether `widget` is `ancestor` or lies below it, popups included: a context menu is a window
// of its own whose parent is the edit box that opened it.
bool descendsFrom(const QWidget* widget, const QWidget* ancestor) {
    for (; widget; widget = widget->parentWidget()) {
        if (widget == ancestor) return true;
    }
    return false;
}

Key toKey(int key) {
    switch (key) {
    case Qt::Key_Escape: return Key::Escape;
    case Qt::Key_Return:
    case Qt::Key_Enter: return Key::Return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return Key::Tab;
    default: return Key::Other;
    }
}

KeyModifiers toModifiers(const QKeyEvent& event) {
    const Qt::KeyboardModifiers held = event.modifiers();
    return {.shift = held.testFlag(Qt::ShiftModifier) || event.key() == Qt::Key_Backtab,
            .control = held.testFlag(Qt::ControlModifier),
            .alt = held.testFlag(Qt::AltModifier),
            .logo = held.testFlag(Qt::MetaModifier)};
}

}  // namespace

Window::Window(Application& application, const WindowTemplate& from, bool owned, Scale scale)
    // The toolkit tells the window manager of an owner only for dialog windows.
    : QWidget(nullptr, (owned ? Qt::Dialog : Qt::Window) | frameFlags),
      winlayer::Window(application, from, owned),
      scale_(scale),
      background_(from.background ? toQColor(*from.background) : palette().color(QPalette::Button)),
      picture_(toScaledQPixmap(from.picture, scale)) {
    setWindowTitle(toQString(from.title));
    controls_.reserve(from.controls.size());
    for (const ControlEntry& entry : from.controls) {
        QWidget* control = createControl(entry, scale_, this);
        control->lower();  // each control lies beneath the ones stored before it
        control->installEventFilter(this);  // the window's keys, before the control's own
        controls_.emplace_back(entry.name, control);
    }
    const std::vector<QWidget*> cycle = focusCycle();
    for (std::size_t i = 1; i < cycle.size(); ++i) setTabOrder(cycle[i - 1], cycle[i]);
    for (const ClickBinding& click : from.clicks) {
        auto* button = static_cast<QAbstractButton*>(control(click.button));
        // Connected in the button's own context: a screen reader is told that a button controls
        // the objects its click signal reaches, and the button does not control the whole window.
        connect(button, &QAbstractButton::clicked, button, [this, &binding = click] {
            this->click(binding);
        });
    }
}

Window::~Window() = default;

QWidget* Window::control(std::string_view name) const {
    auto found = std::find_if(controls_.begin(), controls_.end(),
                              [&](const auto& control) { return control.first == name; });
    return found == controls_.end() ? nullptr : found->second;
}

std::vector<QWidget*> Window::focusCycle() const {
    std::vector<QWidget*> cycle;
    for (const ControlEntry* entry : winlayer::focusCycle(windowTemplate()))
        cycle.push_back(control(entry->name));
    return cycle;
}

core::Text Window::readContent(std::string_view box) const {
    const QByteArray content = static_cast<EditBox*>(control(box))->text().toUtf8();
    if (content.isEmpty()) return nullptr;
    core::Text text = core::obtainText(static_cast<std::size_t>(content.size()) + 1);
    std::memcpy(text.get(), content.constData(), static_cast<std::size_t>(content.size()) + 1);
    return text;
}

void Window::writeContent(std::string_view box, const char* text) {
    static_cast<EditBox*>(control(box))->setText(QString::fromUtf8(text ? text : ""));
}

std::string_view Window::nameOf(const QWidget* control) const {
    auto found = std::find_if(controls_.begin(), controls_.end(),
                              [&](const auto& entry) { return entry.second == control; });
    return found == controls_.end() ? std::string_view() : found->first;
}

std::string_view Window::focusedControl() const { return nameOf(focusWidget()); }

void Window::focusControl(std::string_view name) {
    if (QWidget* focused = control(name)) focused->setFocus(Qt::OtherFocusReason);
}

void Window::moveFocus(bool backward) {
    const FocusMove move = focusMove(windowTemplate(), focusedControl(), backward);
    if (!move.to) return;
    QWidget* target = control(move.to->name);
    const Qt::FocusReason reason = backward ? Qt::BacktabFocusReason : Qt::TabFocusReason;
    if (move.selectsText) {
        static_cast<EditBox*>(target)->focusSelectingText(reason);
    } else {
        target->setFocus(reason);
    }
}

void Window::enableInput(bool takes) {
    // A window under a modal one shows no reaction but keeps its look, as on Windows, where the
    // children of a disabled window are not greyed: its disabled colours are its active ones.
    // Set on the few windows that are ever blocked, not on the application: a palette of the
    // application's own made every new window's controls take fresh room in the style's pixmap
    // cache: frontdual grew by 50 kB with each opening of a conversion window until it was full.
    if (!takes && !keepsLookWhenBlocked_) {
        QPalette kept = palette();
        for (int role = 0; role < QPalette::NColorRoles; ++role) {
            const auto r = static_cast<QPalette::ColorRole>(role);
            kept.setColor(QPalette::Disabled, r, kept.color(QPalette::Active, r));
        }
        setPalette(kept);
        keepsLookWhenBlocked_ = true;
    }
    setEnabled(takes);
    // The window manager would otherwise still let the user drag a blocked window by its title bar.
    offerMove(this, takes);
}

bool Window::event(QEvent* event) {
    // A click on a blocked window, or Alt+Tab to it, activates it in the window manager's eyes;
    // the window that blocks it takes the activation over, as a Windows owner hands it to its
    // modal window. After the event, so that the window manager's own activation is done.
    if (event->type() == QEvent::WindowActivate && !isEnabled())
        QMetaObject::invokeMethod(this, &Window::activateBlocker, Qt::QueuedConnection);
    if (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate)
        activationChanged(event->type() == QEvent::WindowActivate);
    return QWidget::event(event);
}

void Window::changeEvent(QEvent* event) {
    // Window managers offer minimising whatever the window says (openbox ignores the Motif hint
    // for it); a blocked window that was minimised all the same comes back at once, in place.
    if (event->type() == QEvent::WindowStateChange && !isEnabled() &&
        (windowState() & Qt::WindowMinimized)) {
        QMetaObject::invokeMethod(this, [this] { restoreMinimised(this); }, Qt::QueuedConnection);
    }
    QWidget::changeEvent(event);
}

void Window::activateBlocker() {
    if (isEnabled()) return;
    // The information box, run modally by the toolkit, or else the program's modal window.
    QWidget* blocker = QApplication::activeModalWidget();
    if (!blocker) blocker = dynamic_cast<Window*>(application().blockerOf(*this));
    if (!blocker) return;
    blocker->setWindowState(blocker->windowState() & ~Qt::WindowMinimized);
    blocker->raise();
    blocker->activateWindow();
}

void Window::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    // Tiled from the client area's top-left corner; partly transparent pixels blend with the colour.
    if (!picture_.isNull()) painter.drawTiledPixmap(rect(), picture_);
}

void Window::closeEvent(QCloseEvent* event) {
    // Qt's own closing is refused: the layer's rule decides, and hides and destroys the window.
    event->ignore();
    requestClose();
}

void Window::hideAndEndOwnLoops() {
    hide();
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!descendsFrom(popup, this)) break;
        popup->close();
    }
}

// Later, from the loop that delivered the event being handled: for a modal window that is its own
// loop, which then ends.
void Window::destroyNatively() {
    hide();
    deleteLater();
}

Window::NestedLoop::NestedLoop(QWidget& control)
    : winlayer::Window::NestedLoop(dynamic_cast<Window*>(control.window())) {}

bool Window::actOnWindowKey(const QKeyEvent& event) {
    const Key key = toKey(event.key());
    switch (windowKeyAction(key, toModifiers(event))) {
    case WindowKeyAction::Close: close(); return true;
    case WindowKeyAction::Nothing: return true;
    case WindowKeyAction::FocusNext: moveFocus(false); return true;
    case WindowKeyAction::FocusPrevious: moveFocus(true); return true;
    // A Tab that moves nothing is kept from the toolkit, which would move the focus by it.
    case WindowKeyAction::None: return key == Key::Tab;
    }
    return false;
}

bool Window::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && actOnWindowKey(*static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

void Window::keyPressEvent(QKeyEvent* event) {
    if (!actOnWindowKey(*event)) QWidget::keyPressEvent(event);
}

}  // namespace winlayer::qt
