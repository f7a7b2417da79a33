// The focus cycle of a window: the order in which Tab visits its controls. Each backend hands it
// to its toolkit once, when the window opens; this unit only orders the template's entries.
#pragma once

#include <vector>

#include "winlayer/window_template.h"

namespace winlayer {

// The entries that take the focus (visible, enabled edit boxes and push buttons), ordered by tab
// value, and among equal values the one stored later first: with every tab value 0, the reverse
// of the stored order. The first is the control that has the focus when the window opens.
std::vector<const ControlEntry*> focusCycle(const WindowTemplate& window);

}  // namespace winlayer
