// The edit box as a screen reader sees it: an editable text of one line whose text, caret and
// selection it reads and edits through the accessibility interfaces, the captions it is labelled
// by, and the events that tell it what changed, each of a bounded size. How the box edits,
// measures and draws is edit_box.cpp's.
#pragma once

#include <QAccessible>

#include "winlayer/qt/edit_box/edit_box.h"

namespace winlayer::qt {

// Tells a screen reader, when one listens, what changed; nothing is built when none does.
template <class Event, class... Arguments>
void announce(EditBox* box, const Arguments&... arguments) {
    if (!QAccessible::isActive()) return;
    Event event(box, arguments...);
    QAccessible::updateAccessibility(&event);
}

// The caption a box is labelled by, as its window's template pairs them (ControlEntry::caption):
// the label beside it ("原链接"), or null, as for frontlite's boxes, which have none.
QWidget* captionOf(const QWidget* box);

// The line of `text` at `offset`, with the line break that ends it, and where it starts and ends:
// what a screen reader reads as the line at the caret. Qt 6.4's own answer leaves out a line's
// last character when the line is the last one, so Orca read "ab" of a box holding "abc".
QString lineAt(const QString& text, int offset, int* startOffset, int* endOffset);

// The most characters of the box's text that one answer to a screen reader carries: a reply on
// the accessibility bus over 128 MiB drops the program from it for good (45 million Chinese
// characters are 135 MB in UTF-8), and Orca spoke a 3 MB box only after 4.7 s of silence. A
// reader gets the text in pieces of at most this many characters: a request for more gets the
// first ones asked for, and a line or word longer than that is read piece by piece, each piece
// starting at a multiple of the limit, so that the caret, Orca's line, word and character
// commands and its flat review still reach every character.
inline constexpr qsizetype answeredTextLimit = 4096;

// What a screen reader asks of a box's text: the character, word, sentence or line at, before or
// after an offset. Qt 6.4's own answers run a boundary finder that never returns at the end of
// the text (Orca asks there on Ctrl+Right), and scan the whole text; these look no further than
// the piece of answeredTextLimit characters that holds the offset.
enum class TextUnit { Character, Word, Sentence, Line };
enum class UnitPlace { At, Before, After };

// The unit of `text` at, before or after `offset` (-1 or past the end: the end), and where it
// starts and ends. At the end of the text, the word, sentence or line at the offset is the last
// one, and the character there is empty.
QString textUnit(const QString& text, int offset, TextUnit unit, UnitPlace place,
                 int* startOffset, int* endOffset);

// The most characters of a change that one event carries. The bridge puts the text of a change
// into one message on the accessibility bus, which refuses messages over 128 MiB and then drops
// the program: a paste of 100 million characters would cut a screen reader off for the rest of
// the session. What a reader says of a pasted link is its start; the rest it reads through the
// box's text interface, answeredTextLimit characters at a time.
inline constexpr qsizetype announcedChangeLimit = 4096;

// The part of `text` an event about a change carries.
inline QString announcedPart(QStringView text) {
    return text.left(announcedChangeLimit).toString();
}

// Tells a screen reader that the box's text from `at` replaced `removed` with `inserted`, each
// cut to announcedChangeLimit characters.
void announceTextChange(EditBox* box, qsizetype at, QStringView removed, QStringView inserted);

// Tells a screen reader that the window wrote a new text into the box, as a convert button does
// into its result box while the button keeps the focus: a notification "Clash 转换后：已生成链接",
// which Orca speaks wherever the focus is. Qt 6.4 has no announcement event of its own.
void announceWrittenText(EditBox* box);

}  // namespace winlayer::qt
