#include "winlayer/focus_cycle.h"

#include <algorithm>

namespace winlayer {

std::vector<const ControlEntry*> focusCycle(const WindowTemplate& window) {
    std::vector<const ControlEntry*> cycle;
    for (auto entry = window.controls.rbegin(); entry != window.controls.rend(); ++entry) {
        if (entry->visible && entry->enabled && takesFocus(entry->kind)) cycle.push_back(&*entry);
    }
    std::stable_sort(cycle.begin(), cycle.end(),
                     [](const auto* a, const auto* b) { return a->tabValue < b->tabValue; });
    return cycle;
}

}  // namespace winlayer
