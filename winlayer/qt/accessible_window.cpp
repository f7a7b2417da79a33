#include "winlayer/qt/accessible_window.h"

#include <QAccessibleWidget>

#include "winlayer/qt/window.h"

namespace winlayer::qt {

// Without a role of its own a top-level widget is a "filler" on the accessibility bus, and Orca
// finds no window to name: its title command said nothing in every window of both programs.
QAccessibleInterface* accessibleWindow(const QString&, QObject* object) {
    auto* window = dynamic_cast<Window*>(object);
    if (!window) return nullptr;
    const bool opened = window->windowType() == Qt::Dialog;
    return new QAccessibleWidget(window, opened ? QAccessible::Dialog : QAccessible::Window);
}

}  // namespace winlayer::qt
