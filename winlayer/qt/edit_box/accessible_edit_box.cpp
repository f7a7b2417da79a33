#include "winlayer/qt/edit_box/accessible_edit_box.h"

#include <algorithm>

#include <QAccessibleWidget>

#include "winlayer/qt/window.h"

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
    void replaceText(int startOffset, int endOffset, const QString& text) override {
        box_->select(startOffset, endOffset);
        box_->replaceSelection(text);
    }

    // A box beside a caption ("原链接") is labelled by it. Orca then speaks the caption's name
    // instead of the box's, so the caption takes the box's name (controls.cpp), and Tab into the
    // box still says which row it is in: "Clash 原链接 text".
    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto related = QAccessibleWidget::relations(match);
        if (match & QAccessible::Label) {
            if (QWidget* caption = captionOf(box_)) {
                if (QAccessibleInterface* target = QAccessible::queryAccessibleInterface(caption))
                    related.append({target, QAccessible::Label});
            }
        }
        return related;
    }

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return box_->text();
        return QAccessibleWidget::text(kind);
    }

    // Only the focused box has a selection for a screen reader, as it shows one only then: Orca's
    // Where Am I in a result box would otherwise read the source box's selected text with it.
    void selection(int index, int* startOffset, int* endOffset) const override {
        const bool any = index == 0 && selectionCount() == 1;
        *startOffset = any ? int(std::min(box_->anchorPosition(), box_->cursorPosition())) : 0;
        *endOffset = any ? int(std::max(box_->anchorPosition(), box_->cursorPosition())) : 0;
    }
    int selectionCount() const override {
        return box_->hasFocus() && box_->anchorPosition() != box_->cursorPosition() ? 1 : 0;
    }
    void addSelection(int startOffset, int endOffset) override {
        box_->select(startOffset, endOffset);
    }
    void removeSelection(int) override { box_->select(box_->cursorPosition(), box_->cursorPosition()); }
    void setSelection(int, int startOffset, int endOffset) override {
        box_->select(startOffset, endOffset);
    }
    int cursorPosition() const override { return int(box_->cursorPosition()); }
    void setCursorPosition(int position) override { box_->select(position, position); }
    QString text(int startOffset, int endOffset) const override {
        return box_->text().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(box_->text().size()); }
    QRect characterRect(int offset) const override {
        const QRect rect = box_->characterRect(offset);
        return QRect(box_->mapToGlobal(rect.topLeft()), rect.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        return int(box_->positionAtPoint(box_->mapFromGlobal(point)));
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        box_->select(startIndex, endIndex);
    }
    // The whole text is one run without attributes. A run of no characters at each offset made
    // Orca split the line by it and leave the last character out: "ab" of "abc".
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = int(box_->text().size());
        return {};
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        if (boundary == QAccessible::CharBoundary || boundary == QAccessible::WordBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
        return lineAt(box_->text(), offset, startOffset, endOffset);
    }

private:
    EditBox* box_;
};

QAccessibleInterface* accessibleEditBox(const QString&, QObject* object) {
    auto* box = dynamic_cast<EditBox*>(object);
    return box ? new AccessibleEditBox(box) : nullptr;
}

// A notification of the window's, shown for a moment to be spoken: it has no size, so nothing
// shows on the screen.
class Notice final : public QWidget {
public:
    explicit Notice(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("notice"));
        setFocusPolicy(Qt::NoFocus);
        setGeometry(0, 0, 0, 0);
    }

    static QAccessibleInterface* accessibility(const QString&, QObject* object) {
        auto* notice = dynamic_cast<Notice*>(object);
        return notice ? new QAccessibleWidget(notice, QAccessible::Notification) : nullptr;
    }
};

QAccessibleInterface* accessibleObject(const QString& key, QObject* object) {
    if (QAccessibleInterface* box = accessibleEditBox(key, object)) return box;
    return Notice::accessibility(key, object);
}

bool isLabel(QWidget* widget) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(widget);
    return accessible && accessible->role() == QAccessible::StaticText;
}

}  // namespace

QWidget* captionOf(const QWidget* box) {
    const auto* window = dynamic_cast<const Window*>(box->parentWidget());
    if (!window || !box->isVisible()) return nullptr;
    const WindowTemplate& from = window->windowTemplate();
    const ControlEntry* entry = findControl(from, window->nameOf(box));
    const ControlEntry* caption = entry ? winlayer::captionOf(from, *entry) : nullptr;
    QWidget* label = caption ? window->control(caption->name) : nullptr;
    return label && label->isVisible() && isLabel(label) ? label : nullptr;
}

QString lineAt(const QString& text, int offset, int* startOffset, int* endOffset) {
    const qsizetype at = std::clamp<qsizetype>(offset < 0 ? text.size() : offset, 0, text.size());
    const qsizetype start = at == 0 ? 0 : text.lastIndexOf(u'\n', at - 1) + 1;
    const qsizetype lineBreak = text.indexOf(u'\n', at);
    const qsizetype end = lineBreak < 0 ? text.size() : lineBreak + 1;
    *startOffset = int(start);
    *endOffset = int(end);
    return text.mid(start, end - start);
}

void announceTextChange(EditBox* box, qsizetype at, QStringView removed, QStringView inserted) {
    announce<QAccessibleTextUpdateEvent>(box, int(at), announcedPart(removed),
                                         announcedPart(inserted));
}

void announceWrittenText(EditBox* box) {
    if (!QAccessible::isActive() || box->text().isEmpty()) return;
    QWidget* window = box->window();
    auto* notice = window->findChild<Notice*>(QStringLiteral("notice"), Qt::FindDirectChildrenOnly);
    if (!notice) notice = new Notice(window);
    notice->hide();
    notice->setAccessibleName(box->accessibleName() + QStringLiteral("：已生成链接"));
    notice->show();
}

void EditBox::announceToScreenReaders() { QAccessible::installFactory(accessibleObject); }

}  // namespace winlayer::qt
