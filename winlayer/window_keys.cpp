/*
 * Maps a key and its modifiers to what the window does with it: Ctrl, Alt or the logo key leaves
 * every key alone, and Shift changes only Tab's direction.
 */
#include "winlayer/window_keys.h"

namespace winlayer {

WindowKeyAction windowKeyAction(Key key, KeyModifiers modifiers) {
    if (modifiers.control || modifiers.alt || modifiers.logo) return WindowKeyAction::None;
    switch (key) {
    case Key::Escape: return WindowKeyAction::Close;
    case Key::Return: return WindowKeyAction::Nothing;
    case Key::Tab:
        return modifiers.shift ? WindowKeyAction::FocusPrevious : WindowKeyAction::FocusNext;
    case Key::Other: break;
    }
    return WindowKeyAction::None;
}

}  // namespace winlayer
