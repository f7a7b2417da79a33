#include "winlayer/qt/controls.h"

#include "winlayer/qt/edit_box/accessible_edit_box.h"
#include "winlayer/qt/accessible_window.h"
#include "winlayer/qt/edit_box/edit_box.h"
#include "winlayer/qt/text.h"
#include "winlayer/text_rules.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QTextLayout>

namespace winlayer::qt {
namespace {

QString spokenText(const QString& text) {
    return QString::fromStdU16String(winlayer::spokenText(toUnits(text)));
}

// Labels of both kinds: one line, left aligned and vertically centred, or wrapped from the
// top-left corner. An "&" is not drawn but underlines the character after it, and the text is
// clipped to the label, so an 8-pixel separator shows only the middle band of its line.
class TextLabel final : public QWidget {
public:
    TextLabel(const ControlEntry& entry, QWidget* parent)
        : QWidget(parent),
          text_(toQString(entry.text.value_or(defaultText(entry.kind)))),
          colour_(toQColor(entry.textColour.value_or(Rgb{}))),
          opaque_(entry.kind == ControlKind::Label),
          wordWrap_(entry.wordWrap) {
        // A CR LF pair is one line break; on its own a CR would be drawn as a blank.
        if (wordWrap_) text_.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        setAttribute(Qt::WA_OpaquePaintEvent, opaque_);
        if (!isRule()) setAccessibleName(spokenText(text_));
    }

    // Without this a screen reader would announce a label as an empty pane of the window,
    // and a rule of "- - -" would be read as dozens of hyphens: it is a separator, without a name.
    static QAccessibleInterface* accessibility(const QString&, QObject* object);

    const QString& text() const { return text_; }
    bool wordWrap() const { return wordWrap_; }
    bool isRule() const { return winlayer::isRule(toUnits(text_)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (opaque_) painter.fillRect(rect(), palette().color(QPalette::Button));
        painter.setPen(colour_);
        const int flags = Qt::AlignLeft | Qt::TextShowMnemonic |
                          (wordWrap_ ? Qt::AlignTop | Qt::TextWordWrap
                                     : Qt::AlignVCenter | Qt::TextSingleLine);
        painter.drawText(rect(), flags, text_);
    }

private:
    QString text_;
    QColor colour_;
    bool opaque_;
    bool wordWrap_;
};

// A label as a screen reader reads it: its spoken text, labelling the edit boxes it is the caption
// or heading of, and a wrapped label's text line by line ("1.本订阅转换前端只能在本机使用…" as one
// line of the terms), through a text interface whose lines are those of the label's text.
class AccessibleLabel final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit AccessibleLabel(TextLabel* label)
        : QAccessibleWidget(label, label->isRule() ? QAccessible::Separator
                                                    : QAccessible::StaticText),
          label_(label) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface && label_->wordWrap())
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.multiLine = label_->wordWrap();
        state.readOnly = true;
        return state;
    }

    QList<std::pair<QAccessibleInterface*, QAccessible::Relation>> relations(
        QAccessible::Relation match) const override {
        auto related = QAccessibleWidget::relations(match);
        if (EditBox* box = labelled(); box && (match & QAccessible::Labelled)) {
            if (QAccessibleInterface* target = QAccessible::queryAccessibleInterface(box))
                related.append({target, QAccessible::Labelled});
        }
        return related;
    }

    // A caption is named as the box it labels ("Clash 原链接" for a "原链接" in the Clash row): Orca
    // says a box's label instead of its name, and four boxes would otherwise all be "原链接".
    QString text(QAccessible::Text kind) const override {
        EditBox* box = kind == QAccessible::Name ? labelled() : nullptr;
        if (box && !box->accessibleName().isEmpty()) return box->accessibleName();
        return QAccessibleWidget::text(kind);
    }

    // The text interface, read only: the spoken text, its lines split where the label breaks them.
    QString text(int startOffset, int endOffset) const override {
        return spoken().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return int(spoken().size()); }
    void selection(int, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    // Where a character shows, from the label's text laid out as it is drawn, wrapped at its width:
    // Orca's flat review finds the lines of the label on the screen by them.
    QRect characterRect(int offset) const override {
        QTextLayout layout(QString(spoken()).replace(u'\n', QChar::LineSeparator), label_->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(label_->width());
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        const QTextLine line = layout.lineForTextPosition(offset);
        if (!line.isValid()) return {};
        const qreal left = line.cursorToX(offset);
        const qreal right = line.cursorToX(offset + 1);
        const QRect place(int(left), int(line.y()), std::max(1, int(right - left)),
                          int(line.height()));
        return QRect(label_->mapToGlobal(place.topLeft()), place.size());
    }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // The whole text is one run without attributes. A run of no characters at each offset made
    // Orca split the line by it and leave the last character out: "ab" of "abc".
    QString attributes(int, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        if (boundary != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, boundary, startOffset, endOffset);
        return lineAt(spoken(), offset, startOffset, endOffset);
    }

private:
    QString spoken() const { return spokenText(label_->text()); }

    // The edit box this label is the caption of, or null.
    EditBox* labelled() const {
        if (!label_->parentWidget()) return nullptr;
        for (EditBox* box :
             label_->parentWidget()->findChildren<EditBox*>(Qt::FindDirectChildrenOnly)) {
            if (captionOf(box) == label_) return box;
        }
        return nullptr;
    }

    TextLabel* label_;
};

QAccessibleInterface* TextLabel::accessibility(const QString&, QObject* object) {
    auto* label = dynamic_cast<TextLabel*>(object);
    return label ? new AccessibleLabel(label) : nullptr;
}

// A push button that leaves the arrow keys alone. The toolkit's own button moves the focus to a
// neighbouring control on an arrow key, outside the window's focus cycle, and the edit box it
// lands on selects its whole text as if tabbed into; here only Tab and Shift+Tab move the focus.
class PushButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down: event->ignore(); return;
        default: QPushButton::keyPressEvent(event);
        }
    }
};

QWidget* createButton(const ControlEntry& entry, QWidget* parent) {
    auto* button = new PushButton(toQString(entry.text.value_or(defaultText(entry.kind))), parent);
    // Enter must never click a button: no button is a default button.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

}  // namespace

void announceControlsToScreenReaders() {
    QAccessible::installFactory(&TextLabel::accessibility);
    QAccessible::installFactory(&accessibleWindow);
    EditBox::announceToScreenReaders();
}

QWidget* createControl(const ControlEntry& entry, Scale scale, QWidget* window) {
    QWidget* control = nullptr;
    switch (entry.kind) {
    case ControlKind::Button: control = createButton(entry, window); break;
    case ControlKind::EditBox: control = new EditBox(window); break;
    case ControlKind::Label:
    case ControlKind::TransLabel: control = new TextLabel(entry, window); break;
    }
    if (!entry.accessibleName.empty()) control->setAccessibleName(toQString(entry.accessibleName));
    control->setObjectName(toQString(entry.name));
    control->setGeometry(toQRect(scale.place(entry.place)));
    control->setFocusPolicy(takesFocus(entry.kind) ? Qt::StrongFocus : Qt::NoFocus);
    control->setEnabled(entry.enabled);
    control->setVisible(entry.visible);
    return control;
}

}  // namespace winlayer::qt
