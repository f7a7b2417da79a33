// What Ctrl+Z takes back and Ctrl+Y does again in an edit box: the changes of its text, newest
// last. Typing a word and the blanks after it is one change. It only keeps the records; the box
// applies them to its text and places the caret.
#pragma once

#include <QString>
#include <vector>

namespace winlayer::qt {

class UndoHistory {
public:
    // One change of the text: the replaced text and its replacement at `at`, and where the
    // selection was before.
    struct Change {
        qsizetype at;
        QString removed;
        QString inserted;
        qsizetype cursorBefore;
        qsizetype anchorBefore;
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
    std::vector<Change> undo_;
    std::vector<Change> redo_;
};

}  // namespace winlayer::qt
