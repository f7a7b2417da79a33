#include "winlayer/qt/edit_box/undo_history.h"

#include <utility>

namespace winlayer::qt {
namespace {

qsizetype size(const UndoHistory::Change& change) {
    return change.removed.size() + change.inserted.size();
}

}  // namespace

void UndoHistory::record(Change change) {
    redo_.clear();
    Change* last = undo_.empty() ? nullptr : &undo_.back();
    // A word and the blanks after it come back together; the next word is a change of its own,
    // and so is what was typed after a paste or an edit.
    const bool continuesTyping =
        last && change.typed && last->typed && change.removed.isEmpty() &&
        last->removed.isEmpty() && !last->inserted.isEmpty() &&
        change.at == last->at + last->inserted.size() && change.inserted.size() == 1 &&
        !(last->inserted.back().isSpace() && !change.inserted.at(0).isSpace());
    undoCharacters_ += size(change);
    if (continuesTyping) {
        last->inserted += change.inserted;
    } else {
        undo_.push_back(std::move(change));
    }
    forgetBeyondBound();
}

void UndoHistory::forgetBeyondBound() {
    while (undo_.size() > 1 && undoCharacters_ > keptCharacters) {
        undoCharacters_ -= size(undo_.front());
        undo_.pop_front();
    }
}

const UndoHistory::Change* UndoHistory::undo() {
    if (undo_.empty()) return nullptr;
    undoCharacters_ -= size(undo_.back());
    redo_.push_back(std::move(undo_.back()));
    undo_.pop_back();
    return &redo_.back();
}

const UndoHistory::Change* UndoHistory::redo() {
    if (redo_.empty()) return nullptr;
    undoCharacters_ += size(redo_.back());
    undo_.push_back(std::move(redo_.back()));
    redo_.pop_back();
    return &undo_.back();
}

void UndoHistory::clear() {
    undo_.clear();
    redo_.clear();
    undoCharacters_ = 0;
}

}  // namespace winlayer::qt
