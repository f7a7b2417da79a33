// The keys of the edit box, as one table: each row a key, by the toolkit's name for what it does
// on this desktop (QKeySequence::Copy is Ctrl+C here and Cmd+C on a Mac), and what the box does.
// A key in no row that types a character puts it in the box; Enter, Esc and Tab are in no row
// and type nothing: they are the window's.
#include <QKeyEvent>
#include <QKeySequence>

#include "winlayer/qt/edit_box/edit_box.h"

namespace winlayer::qt {
namespace {

template <QKeySequence::StandardKey... keys>
bool is(const QKeyEvent& event) {
    return (event.matches(keys) || ...);
}

// Backspace deletes with or without Shift, as a stock line edit does.
bool isBackspace(const QKeyEvent& event) {
    return event.key() == Qt::Key_Backspace && !(event.modifiers() & ~Qt::ShiftModifier);
}

bool isShiftInsert(const QKeyEvent& event) {
    return event.key() == Qt::Key_Insert && event.modifiers() == Qt::ShiftModifier;
}

// Ctrl+Y does again what Ctrl+Z took back, as on Windows, whatever the desktop's own key for it
// (Ctrl+Shift+Z on GNOME's and KDE's, which stays).
bool isControlY(const QKeyEvent& event) {
    return event.key() == Qt::Key_Y && event.modifiers() == Qt::ControlModifier;
}

// Ctrl or Alt alone makes a key a command; both together are AltGr on many keyboards, which
// types characters such as "@" or "€".
bool isCommandChord(Qt::KeyboardModifiers modifiers) {
    const bool control = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    return (control != alt) || (modifiers & Qt::MetaModifier);
}

bool typesText(const QKeyEvent& event) {
    const QString typed = event.text();
    if (typed.isEmpty() || isCommandChord(event.modifiers())) return false;
    // A character outside the basic plane comes as two UTF-16 units, "😀" as U+D83D U+DE00, and
    // its first unit alone is no printable character: the character is what is tested.
    const char32_t first = typed.size() > 1 && typed.at(0).isHighSurrogate() &&
                                   typed.at(1).isLowSurrogate()
                               ? QChar::surrogateToUcs4(typed.at(0), typed.at(1))
                               : typed.at(0).unicode();
    return QChar::isPrint(first);
}

}  // namespace

void EditBox::keyPressEvent(QKeyEvent* event) {
    forgetDropCaret();
    inputTime_ = static_cast<std::uint32_t>(event->timestamp());
    struct Key {
        bool (*matches)(const QKeyEvent&);
        void (*act)(EditBox&);
    };
    // The first row that matches acts.
    static constexpr Key keys[] = {
        {is<QKeySequence::SelectAll>,
         [](EditBox& box) {
             box.selectAll();
             box.copy(QClipboard::Selection);
         }},
        {is<QKeySequence::Copy>, [](EditBox& box) { box.copy(QClipboard::Clipboard); }},
        {is<QKeySequence::Cut>, [](EditBox& box) { box.cut(); }},
        {is<QKeySequence::Paste>, [](EditBox& box) { box.paste(QClipboard::Clipboard); }},
        {is<QKeySequence::Undo>, [](EditBox& box) { box.undo(); }},
        {is<QKeySequence::Redo>, [](EditBox& box) { box.redo(); }},
        {isControlY, [](EditBox& box) { box.redo(); }},
        // An arrow on a selection goes to its edge.
        {is<QKeySequence::MoveToPreviousChar>,
         [](EditBox& box) {
             box.moveCursor(box.hasSelection() ? box.selectionStart()
                                               : box.previousCharacter(box.cursor_),
                            false);
         }},
        {is<QKeySequence::MoveToNextChar>,
         [](EditBox& box) {
             box.moveCursor(box.hasSelection() ? box.selectionEnd() : box.nextCharacter(box.cursor_),
                            false);
         }},
        {is<QKeySequence::SelectPreviousChar>,
         [](EditBox& box) { box.moveCursor(box.previousCharacter(box.cursor_), true); }},
        {is<QKeySequence::SelectNextChar>,
         [](EditBox& box) { box.moveCursor(box.nextCharacter(box.cursor_), true); }},
        {is<QKeySequence::MoveToPreviousWord>,
         [](EditBox& box) { box.moveCursor(box.previousWord(box.cursor_), false); }},
        {is<QKeySequence::MoveToNextWord>,
         [](EditBox& box) { box.moveCursor(box.nextWord(box.cursor_), false); }},
        {is<QKeySequence::SelectPreviousWord>,
         [](EditBox& box) { box.moveCursor(box.previousWord(box.cursor_), true); }},
        {is<QKeySequence::SelectNextWord>,
         [](EditBox& box) { box.moveCursor(box.nextWord(box.cursor_), true); }},
        {is<QKeySequence::MoveToStartOfLine, QKeySequence::MoveToStartOfBlock>,
         [](EditBox& box) { box.moveCursor(0, false); }},
        {is<QKeySequence::MoveToEndOfLine, QKeySequence::MoveToEndOfBlock>,
         [](EditBox& box) { box.moveCursor(box.text_.size(), false); }},
        {is<QKeySequence::SelectStartOfLine, QKeySequence::SelectStartOfBlock>,
         [](EditBox& box) { box.moveCursor(0, true); }},
        {is<QKeySequence::SelectEndOfLine, QKeySequence::SelectEndOfBlock>,
         [](EditBox& box) { box.moveCursor(box.text_.size(), true); }},
        {is<QKeySequence::DeleteStartOfWord>,
         [](EditBox& box) { box.removeSelectionOr(box.previousWord(box.cursor_)); }},
        {is<QKeySequence::DeleteEndOfWord>,
         [](EditBox& box) { box.removeSelectionOr(box.nextWord(box.cursor_)); }},
        {isBackspace,
         [](EditBox& box) { box.removeSelectionOr(box.previousCharacter(box.cursor_)); }},
        {is<QKeySequence::Delete>,
         [](EditBox& box) { box.removeSelectionOr(box.nextCharacter(box.cursor_)); }},
        {isShiftInsert, [](EditBox& box) { box.paste(QClipboard::Clipboard); }},
    };
    for (const Key& key : keys) {
        if (key.matches(*event)) return key.act(*this);
    }
    if (typesText(*event)) {
        replaceSelection(event->text(), true);
    } else {
        event->ignore();
    }
}

void EditBox::removeSelectionOr(qsizetype other) {
    if (!hasSelection()) anchor_ = other;
    removeSelection();
}

}  // namespace winlayer::qt
