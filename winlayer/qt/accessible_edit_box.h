// The edit box as a screen reader sees it: an editable text of one line whose text, caret and
// selection it reads and edits through the accessibility interfaces, and the events that tell it
// what changed. How the box edits, measures and draws is edit_box.cpp's.
#pragma once

#include <QAccessible>

#include "winlayer/qt/edit_box.h"

namespace winlayer::qt {

// Tells a screen reader, when one listens, what changed; nothing is built when none does.
template <class Event, class... Arguments>
void announce(EditBox* box, const Arguments&... arguments) {
    if (!QAccessible::isActive()) return;
    Event event(box, arguments...);
    QAccessible::updateAccessibility(&event);
}

}  // namespace winlayer::qt
