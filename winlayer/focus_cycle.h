// The focus cycle of a window: the order in which Tab visits its controls, and where Tab and
// Shift+Tab take the focus along it. Each backend moves the focus where this unit says; this unit
// only orders the template's entries.
#pragma once

#include <string_view>
#include <vector>

#include "winlayer/window_template.h"

namespace winlayer {

// The entries that take the focus (visible, enabled edit boxes and push buttons), ordered by tab
// value, and among equal values the one stored later first: with every tab value 0, the reverse
// of the stored order. The first is the control that has the focus when the window opens.
std::vector<const ControlEntry*> focusCycle(const WindowTemplate& window);

// Where Tab (Shift+Tab when `backward`) takes the focus from the control named `from`: the next
// control of the cycle, or the previous one, round the end. From no control of the cycle (empty,
// a label), Tab goes to the first and Shift+Tab to the last. As in a dialog, an edit box reached
// by Tab has its whole text selected, ready to be typed over or copied. `to` is null when nothing
// of the window takes the focus.
struct FocusMove {
    const ControlEntry* to = nullptr;
    bool selectsText = false;
};
FocusMove focusMove(const WindowTemplate& window, std::string_view from, bool backward);

}  // namespace winlayer
