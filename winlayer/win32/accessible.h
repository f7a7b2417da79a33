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
// What this unit does not do: decide the names (the templates do, with their rows), or choose
// where the focus goes.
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

// The id of a window's notice among its objects: a custom id, positive as Windows asks of them.
inline constexpr DWORD noticeObject = 1;

// The answer of the top-level window `window` to WM_GETOBJECT: its client object, whose children
// are `parts` in reading order (top to bottom, then left to right), each label drawn in `font`
// becoming one static text a line, and each rule of hyphens a separator without a name; and for
// noticeObject, while `notice` is not empty, an object of role alert named `notice`.
LRESULT answerGetObject(HWND window, WPARAM wParam, LPARAM lParam, HFONT font,
                        std::span<const AccessiblePart> parts, const std::wstring& notice);

// Tells a reader that `window`'s notice is new (EVENT_SYSTEM_ALERT on noticeObject), without
// moving the focus: "Clash 转换后：已生成链接" after a click on a convert button, which NVDA and
// JAWS speak as an alert wherever the focus is, and Narrator through its bridge over MSAA.
void announceNotice(HWND window);

// Gives `control` the focus and makes sure a reader hears of it once. Windows reports every
// SetFocus itself, but Wine 8 only one that takes the focus from another window, so a newly
// opened window's first box was never announced there; the focus is reported here only when
// Windows did not report it during the SetFocus (seen by a hook in this thread), so that on
// Windows a window's opening is not announced twice.
void setFocusHeard(HWND control);

// Tells a reader that `window` and everything in it changed between available and unavailable.
void announceAvailability(HWND window);

}  // namespace winlayer::win32
