/*
 * Gives each EditBox a single-line editable-text face for Qt's accessibility bridge. A factory
 * wraps any EditBox in an interface holding only a pointer to the box. Text, caret and selection
 * queries read the box directly, and every edit is done by selecting a range and replacing it.
 * announceToScreenReaders installs the factory.
 */
#include "winlayer/qt/accessible_edit_box.h"

#include <algorithm>

#include <QAccessibleWidget>

namespace winlayer::qt {
namespace {

// A screen reader announces the box as editable text, reads what it holds and follows the caret
// and the selection through the text interface.
class AccessibleEditBox final : public QAccessibleWidget,
                                public QAccessibleTextInterface,
                                public QAccessibleEditableTextInterface {
public:
    explicit AccessibleEditBox(EditBox* box)
        : QAccessibleWidget(box, QAccessible::EditableText), box_(box) {}

    // Qt asks for each interface by type, so this hands back `this` cast to the matching base; any
    // other type goes to the widget's own answer.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (type == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The widget's own state says nothing of text; Orca reads "editable" and "single line"
    // before deciding how to speak the box.
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.editable = true;
        state.multiLine = false;
        return state;
    }

    void deleteText(int startOffset, int endOffset) override {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
    // Insert and delete go through here: inserting "ab" at 3 selects 3..3 and replaces that empty
    // range, while deleting replaces the range with an empty string.
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        box_->select(startOffset, endOffset);
        box_->replaceSelection(text);
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return box_->text();
        return QAccessibleWidget::text(kind);
    }

    void selection(int index, int* startOffset, int* endOffset) const override {
        // There is only selection 0, and none when anchor and caret meet. The offsets are ordered,
        // so a selection dragged backwards (anchor 7, caret 2) reports 2..7.
        const bool any = index == 0 && box_->anchorPosition() != box_->cursorPosition();
        *startOffset = any ? int(std::min(box_->anchorPosition(), box_->cursorPosition())) : 0;
        *endOffset = any ? int(std::max(box_->anchorPosition(), box_->cursorPosition())) : 0;
    }
    int selectionCount() const override {
        return box_->anchorPosition() != box_->cursorPosition() ? 1 : 0;
    }
    void addSelection(int startOffset, int endOffset) override {
        box_->select(startOffset, endOffset);
    }
    // The index is ignored: there is at most one selection, and it collapses onto the caret.
    void removeSelection(int) override { box_->select(box_->cursorPosition(), box_->cursorPosition()); }
    void setSelection(int, int startOffset, int endOffset) override {
        box_->select(startOffset, endOffset);
    }
    int cursorPosition() const override { return int(box_->cursorPosition()); }
    void setCursorPosition(int position) override { box_->select(position, position); }
    QString text(int startOffset, int endOffset) const override {
        // mid takes a length, so 2..5 gives three characters.
        return box_->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(box_->text().size()); }
    QRect characterRect(int offset) const override {
        const QRect rect = box_->characterRect(offset);
        // The box gives the rectangle in its own coordinates, and the interface reports screen
        // coordinates; offsetAtPoint maps the other way.
        return QRect(box_->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return int(box_->positionAtPoint(box_->mapFromGlobal(point)));
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        box_->select(startIndex, endIndex);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    EditBox* box_;
};

QAccessibleInterface* accessibleEditBox(const QString&, QObject* object) {
    // Null for anything that is not an EditBox, so other objects get their usual interfaces.
    auto* box = dynamic_cast<EditBox*>(object);
    return box ? new AccessibleEditBox(box) : nullptr;
}

}  // namespace

void EditBox::announceToScreenReaders() { QAccessible::installFactory(accessibleEditBox); }

}  // namespace winlayer::qt
