// What a Windows screen reader is told about a window and its controls, through Microsoft Active
// Accessibility. Windows answers for a native control itself, but names a push button by its
// caption (four convert buttons all read "按钮") and an edit box by the static control before it
// in stacking order, which these windows do not have; and labels drawn by their window do not
// exist for it at all. So each window and each of its buttons and boxes answers WM_GETOBJECT with
// a small object of its own around the standard one (CreateStdAccessibleObject): the standard
// object answers everything else (value, keyboard shortcut, default action, focus), this one adds
// the name, the role, the unavailable state of a control in a blocked window, and the labels as
// static texts of the window. Answering WM_GETOBJECT works in and out of process, under Wine too,
// where IAccPropServices::SetHwndPropStr is not implemented.
//
// What this unit does not do: decide the names (the templates do, with their rows), or move the
// focus; it only tells a reader that the focus moved (announceFocus).
#pragma once

#include <windows.h>

#include <span>
#include <string>

#include "winlayer/window_template.h"

namespace winlayer::win32 {

// One control of a window as a reader meets it, in the window's stored order.
struct AccessiblePart {
    ControlKind kind = ControlKind::Label;
    // A button or box: its accessible name, or empty for the standard one (a button's caption).
    // A label: its text as drawn, "&" prefixes and CR LF line breaks included.
    std::wstring text;
    RECT place{};          // in the window's client area, device pixels
    HWND handle = nullptr;  // null for a label, which the window draws
    bool wordWrap = false;
};

// From now on the push button or edit box `control` answers a reader with `name` (when not
// empty) and the role of its kind, until it is destroyed.
void makeAccessible(HWND control, ControlKind kind, std::wstring name);

// The answer of the top-level window `window` to WM_GETOBJECT: its client object, whose children
// are `parts` in reading order (top to bottom, then left to right), each label drawn in `font`
// becoming one static text a line, and each rule of hyphens a separator without a name.
LRESULT answerGetObject(HWND window, WPARAM wParam, LPARAM lParam, HFONT font,
                        std::span<const AccessiblePart> parts);

// Tells a reader that `control` now has the focus, for a SetFocus that found no focus in the
// thread before it: a window being activated giving the focus to its first box. Windows reports
// every SetFocus itself, but Wine 8 only one that takes the focus from another window, so a newly
// opened window's first box was never announced there. On Windows the reader is told twice of
// the same focus in that one case.
void announceFocus(HWND control);

// Tells a reader that `window` and everything in it changed between available and unavailable.
void announceAvailability(HWND window);

}  // namespace winlayer::win32
