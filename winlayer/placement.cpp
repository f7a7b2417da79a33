#include "winlayer/placement.h"

#include <algorithm>
#include <cstdint>

namespace winlayer {
namespace {

bool isEmpty(const Rect& area) { return area.width <= 0 || area.height <= 0; }

// The start of a length centred on an area's, kept inside it where it fits and at its start
// where it does not. 64 bits: the desktop may report any area.
int centredStart(int length, int screenStart, int screenLength, int freeStart, int freeLength) {
    std::int64_t start = std::int64_t{screenStart} + (std::int64_t{screenLength} - length) / 2;
    start = std::min(start, std::int64_t{freeStart} + freeLength - length);
    return static_cast<int>(std::max(start, std::int64_t{freeStart}));
}

}  // namespace

ContentExtent contentExtent(const WindowTemplate& window) {
    ContentExtent extent;
    for (const ControlEntry& control : window.controls) {
        extent.bottom = std::max(extent.bottom, control.place.top + control.place.height);
        switch (control.kind) {
        case ControlKind::Button:
        case ControlKind::EditBox:
            extent.right = std::max(extent.right, control.place.left + control.place.width);
            break;
        case ControlKind::Label:
        case ControlKind::TransLabel: break;
        }
    }
    return extent;
}

Rect grownToContent(const Opening& opening, int clientWidth, int clientHeight,
                    ContentExtent content, const Rect& screen, const Rect& workArea) {
    Rect outer = opening.outer;
    outer.width += std::max(0, content.right - clientWidth);
    outer.height += std::max(0, content.bottom - clientHeight);
    if (!opening.placed || (outer.width == opening.outer.width &&
                            outer.height == opening.outer.height))
        return outer;
    const Rect& whole = isEmpty(screen) ? workArea : screen;
    const Rect& free = isEmpty(workArea) ? screen : workArea;
    outer.left = centredStart(outer.width, whole.left, whole.width, free.left, free.width);
    outer.top = centredStart(outer.height, whole.top, whole.height, free.top, free.height);
    return outer;
}

Opening openingOf(const WindowTemplate& window, Scale desktop, const Rect& screen,
                  const Rect& workArea) {
    Opening opening;
    if (isEmpty(screen) && isEmpty(workArea)) {
        opening.outer = Scale().place(Rect{0, 0, window.outerWidth, window.outerHeight});
        return opening;
    }
    const Rect& whole = isEmpty(screen) ? workArea : screen;
    const Rect& free = isEmpty(workArea) ? screen : workArea;
    opening.scale = desktop.fitting(window.outerWidth, window.outerHeight, free.width, free.height);
    const int width = opening.scale.size(window.outerWidth);
    const int height = opening.scale.size(window.outerHeight);
    opening.outer = Rect{centredStart(width, whole.left, whole.width, free.left, free.width),
                         centredStart(height, whole.top, whole.height, free.top, free.height),
                         width, height};
    opening.placed = true;
    return opening;
}

}  // namespace winlayer
