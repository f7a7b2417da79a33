// The keys that act on a whole window rather than on its focused control, the same under every
// toolkit: Esc closes the window as its close box does; Enter does nothing (no button is a default
// button, and the focus stays where it is); Tab and Shift+Tab move the focus along the window's
// focus cycle. Ctrl, Alt or the logo key held with any of them leaves the key alone, to the
// focused control or to the desktop (Ctrl+Tab, Alt+Tab, Ctrl+Esc); Shift alone only turns Tab
// backwards. Each backend translates its toolkit's key into these terms and does what the answer
// says.
#pragma once

namespace winlayer {

enum class Key { Escape, Return, Tab, Other };

struct KeyModifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
    bool logo = false;
};

enum class WindowKeyAction {
    None,           // the key is the focused control's
    Close,          // a close request, as the close box makes it
    Nothing,        // taken by the window, with no effect
    FocusNext,      // Tab
    FocusPrevious,  // Shift+Tab
};

WindowKeyAction windowKeyAction(Key key, KeyModifiers modifiers);

}  // namespace winlayer
