// The edit box kind: a single-line box with a sunken edge, black text on white, in which the user
// types, selects, cuts, copies and pastes, and which scrolls sideways when its text is longer than
// the box. It holds texts of any length: a pasted link of ten megabytes stays whole, and the box
// lays out only the part of it that shows, so a caret blink at the end of such a link repaints a
// few hundred characters, not millions. Widths of the text before what shows are added up from the
// advances of its characters, so End in such a link costs milliseconds. It knows nothing of links;
// the window reads and replaces its whole text.
//
// It stands in for the toolkit's QLineEdit, which lays out its whole text at every change and draws
// from that layout: measured on Debian 12's Qt 6.4.2 in Xvfb (`window_bench control lineedit` and
// `control editbox`), a focused QLineEdit holding 1 MB repaints in 170 ms where this box takes
// under 1 ms, and one holding 10 MB takes the program's peak memory to 751 MiB (72 bytes per
// character) where this box stays at 59 MiB. scripts/bench prints both again on any toolkit.
//
// Its parts: edit_box.cpp edits, and takes the mouse, the clipboard, drops and input methods;
// edit_box_keys.cpp is the table of its keys; edit_box_paint.cpp shows it; text_widths.h measures
// its text, with the font's advance_table.h; undo_history.h keeps what Ctrl+Z takes back.
#pragma once

#include <cstdint>
#include <optional>

#include <QBasicTimer>
#include <QClipboard>
#include <QFont>
#include <QString>
#include <QWidget>

#include "winlayer/qt/edit_box/text_widths.h"
#include "winlayer/qt/edit_box/undo_history.h"
#include "winlayer/qt/x11/clipboard.h"

namespace winlayer::qt {

class EditBox final : public QWidget {
public:
    explicit EditBox(QWidget* parent);

    // Lets screen readers see every edit box as an editable text; once, as the toolkit starts.
    static void announceToScreenReaders();

    const QString& text() const { return text_; }
    // Replaces the whole text; the caret goes to the start and nothing is selected.
    void setText(const QString& text);

    qsizetype cursorPosition() const { return cursor_; }
    qsizetype anchorPosition() const { return anchor_; }
    QString selectedText() const;
    void selectAll();
    // Takes the focus for `reason` with the whole text selected, as Tab brings the focus into a
    // box (winlayer/focus_cycle.h).
    void focusSelectingText(Qt::FocusReason reason);
    // Selects from `anchor` to `cursor`, the caret at `cursor`; equal positions select nothing.
    void select(qsizetype anchor, qsizetype cursor);
    // Replaces the selection, undoably; what a screen reader's editable-text interface edits
    // the box with. `typed` for what a key or an input method typed, which Ctrl+Z takes back a
    // word at a time.
    void replaceSelection(const QString& with, bool typed = false);

    // Where the character at `position` shows, in the box's coordinates, and the position
    // nearest to a point: what a screen reader's text interface asks for.
    QRect characterRect(qsizetype position) const;
    qsizetype positionAtPoint(QPoint point) const;

    QSize sizeHint() const override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void changeEvent(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The drop caret goes: a drag has ended, or input shows that none goes on.
    void forgetDropCaret();
    // Editing.
    bool hasSelection() const { return anchor_ != cursor_; }
    qsizetype selectionStart() const { return std::min(anchor_, cursor_); }
    qsizetype selectionEnd() const { return std::max(anchor_, cursor_); }
    void moveCursor(qsizetype to, bool keepAnchor);
    void undo();
    void redo();
    void removeSelection() { replaceSelection(QString()); }
    void copy(QClipboard::Mode mode) const;
    void cut();
    // Pastes with the time of the key or click being handled, as the owner's answer is matched.
    void paste(QClipboard::Mode mode);
    // Puts in what a paste or a drop brought, up to its first line end, in place of the
    // selection or at `at`; tells the user of a text too large to take.
    void insertPasted(Pasted pasted, std::optional<qsizetype> at = std::nullopt);
    qsizetype previousCharacter(qsizetype from) const;
    qsizetype nextCharacter(qsizetype from) const;
    qsizetype previousWord(qsizetype from) const;
    qsizetype nextWord(qsizetype from) const;

    // Measuring (text_widths.h).
    void setTextFont();
    qreal xOf(qsizetype position) const { return widths_.xOf(position); }
    qsizetype positionAt(qreal x) const { return widths_.positionAt(x); }

    // Showing.
    QRect textArea() const;
    qreal baseline() const;
    void scrollToCursor();
    void restartBlink();
    // Draws blocks `first` to `last` of the text, the text's start at `originX`.
    void drawBlocks(QPainter& painter, qsizetype first, qsizetype last, qreal originX) const;

    void apply(const UndoHistory::Change& change, bool backwards);
    // Removes the selection, or without one the text from the caret to `other`.
    void removeSelectionOr(qsizetype other);

    QString text_;
    TextWidths widths_{text_};
    UndoHistory history_;
    qsizetype cursor_ = 0;
    qsizetype anchor_ = 0;
    qreal scroll_ = 0;  // how far the text is scrolled left, in pixels
    QString preedit_;   // text an input method is composing at the caret, not yet committed
    bool caretShown_ = false;
    bool selectingWithMouse_ = false;
    bool selectsOnFocusIn_ = false;
    std::uint32_t inputTime_ = 0;  // of the key or click being handled, in the window system's time
    qsizetype dropCaret_ = -1;     // where a text dragged over the box would drop, or -1
    QBasicTimer blink_;
};

}  // namespace winlayer::qt
