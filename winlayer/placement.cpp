/*
 * Computes where a window opens and how large it is. contentExtent finds how far the visible
 * controls reach, and outerSize takes the larger of the scaled template size and that extent plus
 * the frame. openingOf picks a scale that fits the work area and centres the window on the screen,
 * while movedTo keeps a suggested position. Both clamp the result into the work area.
 * grownToContent later widens the rectangle once the real client size is known.
 */
#include "winlayer/placement.h"

#include <algorithm>
#include <cstdint>

namespace winlayer {
namespace {

bool isEmpty(const Rect& area) { return area.width <= 0 || area.height <= 0; }

// The start of a length centred on an area's, kept inside it where it fits and at its start
// where it does not. 64 bits: the desktop may report any area.
int centredStart(int length, int screenStart, int screenLength, int freeStart, int freeLength) {
    // Example: screen starting at 0 and 1080 long, with a length of 600, gives a start of 240. If
    // the free area is 0 and 500 long, the min gives -100 and the max then gives 0, its start.
    std::int64_t start = std::int64_t{screenStart} + (std::int64_t{screenLength} - length) / 2;
    start = std::min(start, std::int64_t{freeStart} + freeLength - length);
    return static_cast<int>(std::max(start, std::int64_t{freeStart}));
}

// The largest scale up to `wanted` at which the window, grown for its frame, fits into `free`.
Scale fittingScale(const WindowTemplate& window, Scale wanted, const Rect& free, FrameSize frame) {
    const ContentExtent extent = contentExtent(window);
    // The scale is narrowed twice, first by the template's outer size in the whole free area and
    // then by the content extent in the free area less the frame.
    return wanted.fitting(window.outerWidth, window.outerHeight, free.width, free.height)
        .fitting(extent.right, extent.bottom, free.width - frame.width,
                 free.height - frame.height);
}

}  // namespace

ContentExtent contentExtent(const WindowTemplate& window) {
    ContentExtent extent;
    for (const ControlEntry& control : window.controls) {
        // Hidden controls neither widen nor lengthen the content.
        if (!control.visible) continue;
        extent.bottom = std::max(extent.bottom, control.place.top + control.place.height);
        // Labels count only towards the bottom; their width never widens the window.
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
    // The rectangle only grows, by as much as the content passes the client area. Example: content
    // reaching 410 in a 400-wide client adds 10; content reaching 390 adds nothing.
    outer.width += std::max(0, content.right - clientWidth);
    outer.height += std::max(0, content.bottom - clientHeight);
    // An unplaced window, or one whose size did not change, keeps its position.
    if (!opening.placed || (outer.width == opening.outer.width &&
                            outer.height == opening.outer.height))
        return outer;
    // Either area stands in for the other when it is empty, as openingOf does.
    const Rect& whole = isEmpty(screen) ? workArea : screen;
    const Rect& free = isEmpty(workArea) ? screen : workArea;
    outer.left = centredStart(outer.width, whole.left, whole.width, free.left, free.width);
    outer.top = centredStart(outer.height, whole.top, whole.height, free.top, free.height);
    return outer;
}

Rect outerSize(const WindowTemplate& window, Scale scale, FrameSize frame) {
    const ContentExtent extent = contentExtent(window);
    return Rect{0, 0,
                std::max(scale.size(window.outerWidth), scale.edge(extent.right) + frame.width),
                std::max(scale.size(window.outerHeight), scale.edge(extent.bottom) + frame.height)};
}

Opening openingOf(const WindowTemplate& window, Scale desktop, const Rect& screen,
                  const Rect& workArea, FrameSize frame) {
    Opening opening;
    // With no screen and no work area known, the window gets the unit scale, sits at 0,0 and stays
    // unplaced.
    if (isEmpty(screen) && isEmpty(workArea)) {
        opening.outer = outerSize(window, Scale(), frame);
        return opening;
    }
    const Rect& whole = isEmpty(screen) ? workArea : screen;
    const Rect& free = isEmpty(workArea) ? screen : workArea;
    opening.scale = fittingScale(window, desktop, free, frame);
    const Rect size = outerSize(window, opening.scale, frame);
    opening.outer = Rect{centredStart(size.width, whole.left, whole.width, free.left, free.width),
                         centredStart(size.height, whole.top, whole.height, free.top, free.height),
                         size.width, size.height};
    opening.placed = true;
    return opening;
}

Opening movedTo(const WindowTemplate& window, Scale density, const Rect& suggested,
                const Rect& workArea, FrameSize frame) {
    // Without a work area the desired scale and the suggested position are taken as they are.
    if (isEmpty(workArea)) {
        const Rect size = outerSize(window, density, frame);
        return Opening{density, Rect{suggested.left, suggested.top, size.width, size.height}, true};
    }
    Opening opening;
    opening.scale = fittingScale(window, density, workArea, frame);
    const Rect size = outerSize(window, opening.scale, frame);
    // Kept inside as a centred opening is: the title bar always within reach.
    const auto keptInside = [](int start, int length, int freeStart, int freeLength) {
        // The same clamp as centredStart without the centring: at most the free end less the
        // length, and never before the free start.
        std::int64_t kept = std::min(std::int64_t{start},
                                     std::int64_t{freeStart} + freeLength - length);
        return static_cast<int>(std::max(kept, std::int64_t{freeStart}));
    };
    opening.outer = Rect{keptInside(suggested.left, size.width, workArea.left, workArea.width),
                         keptInside(suggested.top, size.height, workArea.top, workArea.height),
                         size.width, size.height};
    opening.placed = true;
    return opening;
}

}  // namespace winlayer
