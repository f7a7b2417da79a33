// What an edit box pastes, fetched from another program without freezing the window. On X11 a
// paste asks the clipboard's owner for its text and waits for the answer; the toolkit's own
// clipboard waits with the window frozen, 5 s for each of the three requests it makes, so an owner
// that never answers stopped the window 15 s on every Ctrl+V, Shift+Insert or middle click, and
// 10 s before the context menu showed. Here the window goes on painting and answering the window
// manager while a paste waits, and keys and clicks made meanwhile are handled after it, in their
// order. A paste the owner does not answer within one wait is abandoned; an incremental transfer
// (the form a large text comes in) goes on as long as each piece comes within that wait.
// Not here: copying (the toolkit serves what a box copies), and other platforms than X11, whose
// pastes the toolkit makes as before.
#pragma once

#include <optional>

#include <QClipboard>
#include <QString>

class QWidget;

namespace winlayer::qt {

// The text of the clipboard or the primary selection (the middle click's), for `box`; nullopt
// when there is none, it is not text, or its owner did not answer in time.
std::optional<QString> pastedText(QClipboard::Mode mode, QWidget& box);

// Whether the clipboard may hold text to paste, answered at once for a context menu: asking the
// owner what it holds would wait for it. True when another program owns the clipboard.
bool clipboardMayHoldText();

}  // namespace winlayer::qt
