#include "winlayer/qt/edit_box/edit_box.h"

#include <algorithm>
#include <optional>
#include <utility>

#include <QApplication>
#include <QClipboard>
#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QIcon>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>

#include "winlayer/qt/edit_box/accessible_edit_box.h"
#include "winlayer/qt/x11/clipboard.h"
#include "winlayer/qt/text.h"
#include "winlayer/qt/window.h"
#include "winlayer/text_rules.h"

namespace winlayer::qt {
namespace {

// How much text around the caret an input method is told about.
constexpr qsizetype surroundingText = 256;

bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// Keeps the time of the last key or click that a context menu took: the one that chose its
// action, which a paste from the menu is asked with.
class MenuInputTime final : public QObject {
public:
    explicit MenuInputTime(QObject& menu) { menu.installEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonRelease) {
            time = static_cast<std::uint32_t>(static_cast<QInputEvent*>(event)->timestamp());
        }
        return false;
    }

    std::uint32_t time = 0;
};

}  // namespace

EditBox::EditBox(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    setPalette(colours);
    setTextFont();
}

void EditBox::setTextFont() { widths_.setFont(font()); }

void EditBox::setText(const QString& text) {
    // A convert button's result is announced as the text it replaced and the text now held, and
    // as a notification, since the focus stays on the button.
    const QString replaced = QAccessible::isActive() ? announcedPart(text_) : QString();
    text_ = text;
    history_.clear();
    widths_.forgetAll();
    preedit_.clear();
    cursor_ = anchor_ = 0;
    scroll_ = 0;
    update();
    announceTextChange(this, 0, replaced, text);
    announceWrittenText(this);
}

QString EditBox::selectedText() const {
    return text_.mid(selectionStart(), selectionEnd() - selectionStart());
}

void EditBox::selectAll() { select(0, text_.size()); }

void EditBox::select(qsizetype anchor, qsizetype cursor) {
    anchor_ = std::clamp<qsizetype>(anchor, 0, text_.size());
    moveCursor(cursor, true);
}

QRect EditBox::characterRect(qsizetype position) const {
    const QRect area = textArea();
    const qsizetype at = std::clamp<qsizetype>(position, 0, text_.size());
    const qreal left = area.left() - scroll_ + xOf(at);
    const qreal right = area.left() - scroll_ + xOf(nextCharacter(at));
    return QRectF(left, area.top(), std::max<qreal>(1, right - left), area.height()).toAlignedRect();
}

qsizetype EditBox::positionAtPoint(QPoint point) const {
    return positionAt(scroll_ + point.x() - textArea().left());
}

// Editing

void EditBox::moveCursor(qsizetype to, bool keepAnchor) {
    cursor_ = std::clamp<qsizetype>(to, 0, text_.size());
    if (!keepAnchor) anchor_ = cursor_;
    scrollToCursor();
    restartBlink();
    update();
    if (anchor_ != cursor_) {
        announce<QAccessibleTextSelectionEvent>(this, int(selectionStart()), int(selectionEnd()));
    }
    announce<QAccessibleTextCursorEvent>(this, int(cursor_));
}

void EditBox::replaceSelection(const QString& with, bool typed) {
    const qsizetype start = selectionStart();
    const qsizetype removed = selectionEnd() - start;
    if (removed == 0 && with.isEmpty()) return;
    history_.record({start, text_.mid(start, removed), with, cursor_, anchor_, typed});
    const QString removedText =
        QAccessible::isActive() ? announcedPart(QStringView(text_).mid(start, removed)) : QString();
    if (removed == text_.size()) {
        // A paste into an empty or wholly selected box shares the pasted text with the undo
        // record instead of copying it: 200 MB fewer for a 100 MB link.
        text_ = with;
    } else {
        text_.replace(start, removed, with);
    }
    widths_.forgetFrom(start);
    announceTextChange(this, start, removedText, with);
    anchor_ = start + with.size();
    moveCursor(anchor_, false);
}

void EditBox::apply(const UndoHistory::Change& change, bool backwards) {
    const QString& from = backwards ? change.inserted : change.removed;
    const QString& to = backwards ? change.removed : change.inserted;
    if (from.size() == text_.size()) {
        text_ = to;  // shared with the record, as a paste into an empty box is
    } else {
        text_.replace(change.at, from.size(), to);
    }
    widths_.forgetFrom(change.at);
    if (backwards) {
        anchor_ = change.anchorBefore;
        moveCursor(change.cursorBefore, true);
    } else {
        anchor_ = change.at + to.size();
        moveCursor(anchor_, false);
    }
}

void EditBox::undo() {
    if (const UndoHistory::Change* change = history_.undo()) apply(*change, true);
}

void EditBox::redo() {
    if (const UndoHistory::Change* change = history_.redo()) apply(*change, false);
}

void EditBox::copy(QClipboard::Mode mode) const {
    if (!hasSelection()) return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (mode == QClipboard::Selection && !clipboard->supportsSelection()) return;
    if (mode == QClipboard::Selection) {
        // Every selection becomes the primary selection, and few are ever pasted: the text is
        // shared, not converted, and Qt converts it for whoever asks.
        clipboard->setText(selectedText(), mode);
        return;
    }
    // A copy is made to be pasted, often more than once and by a clipboard manager that asks for
    // several targets: the UTF-8 bytes that X clients are handed are made here once, not for each
    // request (10 MB each time for a 10 MB link).
    auto* data = new QMimeData;
    const QByteArray utf8 = selectedText().toUtf8();
    data->setData(QStringLiteral("text/plain"), utf8);
    data->setData(QStringLiteral("text/plain;charset=utf-8"), utf8);
    clipboard->setMimeData(data, mode);
}

void EditBox::cut() {
    copy(QClipboard::Clipboard);
    removeSelection();
}

void EditBox::paste(QClipboard::Mode mode) { insertPasted(pastedText(mode, *this, inputTime_)); }

void EditBox::insertPasted(Pasted pasted, std::optional<qsizetype> at) {
    switch (pasted.outcome) {
    case Pasted::Outcome::Text: break;
    case Pasted::Outcome::Nothing: return;  // nothing, no answer, or abandoned: the text stays
    case Pasted::Outcome::TooLarge: {
        QMessageBox tooLarge(QMessageBox::NoIcon, QStringLiteral("信息："),
                             QStringLiteral("文本超过 128 MiB，未能粘贴。"), QMessageBox::Ok,
                             window());
        QAbstractButton* ok = tooLarge.button(QMessageBox::Ok);
        ok->setText(QStringLiteral("确定"));
        ok->setIcon(QIcon());
        const Window::NestedLoop loop(*this);
        tooLarge.exec();
        return;
    }
    }
    // Up to the first line end or zero, as on Windows.
    pasted.text.truncate(static_cast<qsizetype>(pastedLength(toUnits(pasted.text))));
    if (at) {
        anchor_ = cursor_ = std::clamp<qsizetype>(*at, 0, text_.size());
    }
    if (!pasted.text.isEmpty() || hasSelection()) replaceSelection(pasted.text);
}

qsizetype EditBox::previousCharacter(qsizetype from) const {
    if (from <= 0) return 0;
    return from - (from >= 2 && text_[from - 1].isLowSurrogate() &&
                           text_[from - 2].isHighSurrogate()
                       ? 2
                       : 1);
}

qsizetype EditBox::nextCharacter(qsizetype from) const {
    if (from >= text_.size()) return text_.size();
    return from + (from + 1 < text_.size() && text_[from].isHighSurrogate() &&
                           text_[from + 1].isLowSurrogate()
                       ? 2
                       : 1);
}

qsizetype EditBox::previousWord(qsizetype from) const {
    while (from > 0 && !isWordCharacter(text_[from - 1])) --from;
    while (from > 0 && isWordCharacter(text_[from - 1])) --from;
    return from;
}

qsizetype EditBox::nextWord(qsizetype from) const {
    while (from < text_.size() && isWordCharacter(text_[from])) ++from;
    while (from < text_.size() && !isWordCharacter(text_[from])) ++from;
    return from;
}


void EditBox::mousePressEvent(QMouseEvent* event) {
    forgetDropCaret();
    inputTime_ = static_cast<std::uint32_t>(event->timestamp());
    const qsizetype at = positionAt(scroll_ + event->position().x() - textArea().left());
    if (event->button() == Qt::LeftButton) {
        selectingWithMouse_ = true;
        moveCursor(at, event->modifiers() & Qt::ShiftModifier);
    } else if (event->button() == Qt::MiddleButton) {
        moveCursor(at, false);
        paste(QClipboard::Selection);
    } else {
        event->ignore();
    }
}

void EditBox::mouseMoveEvent(QMouseEvent* event) {
    if (!selectingWithMouse_) return;
    moveCursor(positionAt(scroll_ + event->position().x() - textArea().left()), true);
}

void EditBox::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !selectingWithMouse_) return;
    selectingWithMouse_ = false;
    copy(QClipboard::Selection);
}

void EditBox::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const qsizetype at = positionAt(scroll_ + event->position().x() - textArea().left());
    qsizetype from = at;
    qsizetype to = at;
    while (from > 0 && isWordCharacter(text_[from - 1])) --from;
    while (to < text_.size() && isWordCharacter(text_[to])) ++to;
    if (from == to) to = nextCharacter(to);
    anchor_ = from;
    moveCursor(to, true);
    copy(QClipboard::Selection);
}

void EditBox::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    const bool selected = hasSelection();
    menu.addAction(QStringLiteral("撤销(&U)"), this, [this] { undo(); })
        ->setEnabled(history_.canUndo());
    menu.addSeparator();
    menu.addAction(QStringLiteral("剪切(&T)"), this, [this] { cut(); })->setEnabled(selected);
    menu.addAction(QStringLiteral("复制(&C)"), this, [this] { copy(QClipboard::Clipboard); })
        ->setEnabled(selected);
    const MenuInputTime chosen(menu);
    menu.addAction(QStringLiteral("粘贴(&P)"), this,
                   [this, &chosen] {
                       inputTime_ = chosen.time;
                       paste(QClipboard::Clipboard);
                   })
        ->setEnabled(clipboardMayHoldText());
    menu.addAction(QStringLiteral("删除(&D)"), this, [this] { removeSelection(); })
        ->setEnabled(selected);
    menu.addSeparator();
    menu.addAction(QStringLiteral("全选(&A)"), this, [this] { selectAll(); })
        ->setEnabled(!text_.isEmpty());
    const Window::NestedLoop loop(*this);
    menu.exec(event->globalPos());
}

// A text dragged from another program drops as a paste of it would, at the point of the drop, the
// caret showing there while it is dragged over the box. It is copied: the source keeps it.
void EditBox::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasText()) return event->ignore();
    prepareDrop();
    dragMoveEvent(event);
}

void EditBox::dragMoveEvent(QDragMoveEvent* event) {
    if (!event->mimeData()->hasText()) return event->ignore();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    const qsizetype at = positionAtPoint(event->position().toPoint());
    if (at != dropCaret_) {
        dropCaret_ = at;
        update();
    }
}

void EditBox::dragLeaveEvent(QDragLeaveEvent*) { forgetDropCaret(); }

// A drag source that ended without saying that it left (it crashed, or was killed) leaves no
// drop caret behind: a key, a click or the focus leaving means that no drag is going on.
void EditBox::forgetDropCaret() {
    if (dropCaret_ < 0) return;
    dropCaret_ = -1;
    update();
}

void EditBox::dropEvent(QDropEvent* event) {
    const qsizetype at = positionAtPoint(event->position().toPoint());
    forgetDropCaret();
    event->setDropAction(Qt::CopyAction);
    event->accept();
    insertPasted(droppedText(*event->mimeData(), *this), at);
}

void EditBox::inputMethodEvent(QInputMethodEvent* event) {
    if (event->replacementLength() > 0) {
        anchor_ = std::clamp<qsizetype>(cursor_ + event->replacementStart(), 0, text_.size());
        cursor_ = std::clamp<qsizetype>(anchor_ + event->replacementLength(), 0, text_.size());
    }
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        replaceSelection(event->commitString(), true);
    }
    preedit_ = event->preeditString();
    update();
}

QVariant EditBox::inputMethodQuery(Qt::InputMethodQuery query) const {
    // An input method sees the text around the caret, not all of a megabyte link.
    const qsizetype windowStart = std::max<qsizetype>(0, cursor_ - surroundingText);
    switch (query) {
    case Qt::ImEnabled: return true;
    case Qt::ImCursorRectangle: {
        const QRect area = textArea();
        return QRect(int(area.left() - scroll_ + xOf(cursor_)), area.top(), 1, area.height());
    }
    case Qt::ImFont: return widths_.font();
    case Qt::ImCursorPosition: return cursor_ - windowStart;
    case Qt::ImAnchorPosition:
        return std::clamp<qsizetype>(anchor_, windowStart, cursor_ + surroundingText) - windowStart;
    case Qt::ImSurroundingText: return text_.mid(windowStart, 2 * surroundingText);
    case Qt::ImCurrentSelection:
        return hasSelection() && selectionEnd() - selectionStart() <= surroundingText
                   ? selectedText()
                   : QString();
    case Qt::ImHints: return int(Qt::ImhNone);
    default: return QWidget::inputMethodQuery(query);
    }
}

void EditBox::focusSelectingText(Qt::FocusReason reason) {
    selectsOnFocusIn_ = true;
    setFocus(reason);
    selectsOnFocusIn_ = false;
}

void EditBox::focusInEvent(QFocusEvent* event) {
    // Tabbing into a box selects its text, so that typing replaces it and Ctrl+C copies it. The
    // selection is made as the focus arrives, without telling a screen reader: the toolkit announces the focus only
    // after this event, and Orca, told of a caret in a box it has not yet heard of, moves its
    // focus there silently and then drops the focus event as old news. Told of the focus first,
    // it reads the box's name, role and whole (selected) text.
    if (selectsOnFocusIn_) {
        anchor_ = 0;
        cursor_ = text_.size();
        scrollToCursor();
    }
    restartBlink();
    update();
    QWidget::focusInEvent(event);
}

void EditBox::focusOutEvent(QFocusEvent* event) {
    forgetDropCaret();
    selectingWithMouse_ = false;
    restartBlink();
    update();
    QWidget::focusOutEvent(event);
}

}  // namespace winlayer::qt
