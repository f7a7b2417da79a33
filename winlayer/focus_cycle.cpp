/*
 * Builds a window's Tab order from its template entries and, from it, the control that Tab or
 * Shift+Tab moves the focus to.
 */
#include "winlayer/focus_cycle.h"

#include <algorithm>
#include <cstddef>

namespace winlayer {

std::vector<const ControlEntry*> focusCycle(const WindowTemplate& window) {
    std::vector<const ControlEntry*> cycle;
    // Walking the entries in reverse, together with the stable sort, puts the later stored of
    // equal tab values first.
    for (auto entry = window.controls.rbegin(); entry != window.controls.rend(); ++entry) {
        if (entry->visible && entry->enabled && takesFocus(entry->kind)) cycle.push_back(&*entry);
    }
    std::stable_sort(cycle.begin(), cycle.end(),
                     [](const auto* a, const auto* b) { return a->tabValue < b->tabValue; });
    return cycle;
}

FocusMove focusMove(const WindowTemplate& window, std::string_view from, bool backward) {
    const std::vector<const ControlEntry*> cycle = focusCycle(window);
    if (cycle.empty()) return {};
    const auto count = static_cast<std::ptrdiff_t>(cycle.size());
    const auto at = std::find_if(cycle.begin(), cycle.end(),
                                 [&](const ControlEntry* entry) { return entry->name == from; });
    std::ptrdiff_t next = backward ? count - 1 : 0;
    // Adding count-1 steps back one without going negative. With count 3, forward from index 2
    // gives (2+1)%3 = 0, and backward from index 0 gives (0+2)%3 = 2.
    if (at != cycle.end()) next = (at - cycle.begin() + (backward ? count - 1 : 1)) % count;
    const ControlEntry* to = cycle[static_cast<std::size_t>(next)];
    return {to, to->kind == ControlKind::EditBox};
}

}  // namespace winlayer
