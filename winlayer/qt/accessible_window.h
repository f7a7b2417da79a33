// The program's windows as a screen reader sees them: a window on its own is a frame, a window
// opened from another (a conversion window) a dialog, each named by its title, so that Orca can
// say where the user is (its title command, Insert+KP_Enter). Message boxes are the toolkit's
// own alerts; the controls inside a window are controls.cpp's.
#pragma once

#include <QString>

class QAccessibleInterface;
class QObject;

namespace winlayer::qt {

// The accessibility factory for the program's windows; null for any other object.
QAccessibleInterface* accessibleWindow(const QString& key, QObject* object);

}  // namespace winlayer::qt
