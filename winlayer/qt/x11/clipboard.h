// What an edit box pastes or has dropped on it, fetched from another program without freezing the
// window. On X11 a paste asks the clipboard's owner for its text and waits for the answer; the
// toolkit's own clipboard waits with the window frozen, 5 s for each of the three requests it
// makes, with no limit on what it takes. Here the window goes on painting and answering the window
// manager while a paste waits, and keys and clicks made meanwhile are held and handled after it,
// in their order, except Esc and a close request, which abandon the paste and act at once.
// What the owner sends is a claim: an answer counts only for the request it answers (its own
// window and property, the time of the key or click that asked), a claimed size is never
// reserved beyond the paste's cap, a paste that passes the cap or its time limit is abandoned.
// Not here: copying (the toolkit serves what a box copies), and other platforms than X11, whose
// pastes and drops the toolkit makes as before.
#pragma once

#include <cstdint>

#include <QClipboard>
#include <QString>

class QMimeData;
class QWidget;

namespace winlayer::qt {

// The most a paste or a drop takes, in the bytes the other program sends: more than a 100 MB
// link, and small enough that the box's copy of it (2 bytes a character) and its undo record fit
// any desktop's memory.
constexpr qsizetype pasteCap = qsizetype{128} << 20;  // 128 MiB

struct Pasted {
    enum class Outcome {
        Text,      // `text` holds what was pasted
        Nothing,   // nothing to paste, not text, or no answer in time, or abandoned by the user
        TooLarge,  // more than pasteCap: abandoned
    };
    Outcome outcome = Outcome::Nothing;
    QString text;
};

// The text of the clipboard or the primary selection (the middle click's), for `box`, asked with
// `time`, the X time of the key or click that asked (0 when it is unknown).
Pasted pastedText(QClipboard::Mode mode, QWidget& box, std::uint32_t time);

// The text of a drop on `box`, as `offered` describes it, fetched on X11 as a paste is, from the
// drag's source, with the time of its drop.
Pasted droppedText(const QMimeData& offered, QWidget& box);

// Readies a drop on a box: the time of the drop, which its text is asked for with, is taken from
// the drag's source as the drop comes. Called as a drag enters a box.
void prepareDrop();

// Whether the clipboard may hold text to paste, answered at once for a context menu: asking the
// owner what it holds would wait for it. True when another program owns the clipboard.
bool clipboardMayHoldText();

}  // namespace winlayer::qt
