#include "winlayer/qt/controls.h"

#include "winlayer/qt/edit_box.h"
#include "winlayer/qt/text.h"

#include <algorithm>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>

namespace winlayer::qt {
namespace {

// A label's text as a screen reader should say it: "服务条款&用户条款" shows no "&", only an
// underline, and the blanks of "                  Clash转换" only move the word to the middle.
QString spokenText(const QString& text) {
    QString spoken;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;  // "&&" shows one "&"
        spoken += text[i];
    }
    return spoken.trimmed();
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
    static QAccessibleInterface* accessibility(const QString&, QObject* object) {
        auto* label = dynamic_cast<TextLabel*>(object);
        if (!label) return nullptr;
        return new QAccessibleWidget(label, label->isRule() ? QAccessible::Separator
                                                            : QAccessible::StaticText);
    }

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
    bool isRule() const {
        return !text_.trimmed().isEmpty() &&
               std::all_of(text_.begin(), text_.end(),
                           [](QChar c) { return c == u'-' || c == u' '; });
    }

    QString text_;
    QColor colour_;
    bool opaque_;
    bool wordWrap_;
};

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
