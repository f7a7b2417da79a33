// What Ctrl+Z takes back and Ctrl+Y does again in an edit box: the changes of its text, newest
// last. Typing a word and the blanks after it is one change. It only keeps the records; the box
// applies them to its text and places the caret.
//
// What it keeps is bounded: the newest change always, whatever its size, and the ones before it
// only while all the kept changes together hold at most keptCharacters of replaced and inserted
// text (32 MiB as UTF-16); older ones are forgotten. Typed words and pasted links of a few
// kilobytes can be taken back by the thousand, pastes of a megabyte eight at a time; of twenty
// Ctrl+A, Ctrl+V of a 10 MB link only the last can be taken back, and the box then holds two
// copies of the link (its text and the one the paste replaced) where it kept all twenty and took
// the program from 33 to 447 MiB.
#pragma once

#include <QString>
#include <deque>

namespace winlayer::qt {

class UndoHistory {
public:
    static constexpr qsizetype keptCharacters = 16 << 20;

    // One change of the text: the replaced text and its replacement at `at`, where the
    // selection was before, and whether a key typed it (only typing joins the change before it).
    struct Change {
        qsizetype at;
        QString removed;
        QString inserted;
        qsizetype cursorBefore;
        qsizetype anchorBefore;
        bool typed = false;
    };

    // Records a change made by typing or editing; nothing can be done again after it.
    void record(Change change);
    // The change to take back, now one to do again; nullptr when there is none.
    const Change* undo();
    // The change to do again, now one to take back; nullptr when there is none.
    const Change* redo();
    bool canUndo() const { return !undo_.empty(); }
    void clear();

private:
    void forgetBeyondBound();

    std::deque<Change> undo_;  // newest last
    std::deque<Change> redo_;
    qsizetype undoCharacters_ = 0;  // what the changes in undo_ hold
};

}  // namespace winlayer::qt
