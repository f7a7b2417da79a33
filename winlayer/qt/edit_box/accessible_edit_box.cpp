#include "winlayer/qt/edit_box/accessible_edit_box.h"

#include <algorithm>

#include <QAccessibleWidget>
#include <QDBusMessage>

#include "winlayer/qt/window.h"

// QtDBus calls each hook added here on the main thread with every method call that reaches the
// program, before the call is handled. Exported, though not in a public header.
Q_DBUS_EXPORT void qDBusAddSpyHook(void (*hook)(const QDBusMessage&));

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
        if (kind == QAccessible::Value) return text(0, -1);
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
    // At most answeredTextLimit characters from `startOffset`; an end of -1 is the text's end.
    QString text(int startOffset, int endOffset) const override {
        const QString& text = box_->text();
        const qsizetype start = std::clamp<qsizetype>(startOffset, 0, text.size());
        qsizetype end = endOffset < 0 ? text.size() : std::clamp<qsizetype>(endOffset, start, text.size());
        if (end - start > answeredTextLimit) {
            end = start + answeredTextLimit;
            if (text[end - 1].isHighSurrogate()) --end;  // never half a character
        }
        return text.mid(start, end - start);
    }
    int characterCount() const override { return int(box_->text().size()); }
    // The bridge asks one rectangle per character of a range (boundRangeExtents keeps the range to
    // what shows). Past the text there is no rectangle, which the bridge's union leaves out; a
    // character scrolled out of sight is a sliver at the edge it lies beyond, so a range's extent
    // is what shows of it. Only the characters that show are measured, from what was measured for
    // the last request.
    QRect characterRect(int offset) const override {
        if (offset < 0 || offset > box_->text().size()) return {};
        // A range's characters before or after what shows, asked one by one within one request.
        const bool sweeping = offset == lastAsked_ + 1 && shown_.text == box_->text().constData();
        lastAsked_ = offset;
        if (sweeping && offset < shown_.first) return shown_.beforeFirst;
        if (sweeping && offset > shown_.last) return shown_.afterLast;
        const Shown& shown = shownPart();
        if (offset < shown.first) return shown.beforeFirst;
        if (offset > shown.last) return shown.afterLast;
        return shown.clipped(box_->characterRect(offset).translated(shown.origin));
    }
    // The offsets from `start` to `end` that the bridge must ask for the extent of that range:
    // the same union of rectangles, over no more than the characters that show and one each side
    // (a character out of sight is a sliver at the edge it lies beyond, and one past the text none).
    std::pair<int, int> rangeToMeasure(int start, int end) const {
        if (end == -1) end = characterCount();
        if (end <= start) return {start, end};
        const Shown& shown = shownPart();
        const int before = int(shown.first) - 1, after = int(shown.last) + 1;
        start = std::clamp(start, before, after);
        end = std::clamp(end, before, after);
        if (start == end) {  // wholly on one side of what shows: its sliver
            if (start == after) ++end;
            else --start;
        }
        return {start, end};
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
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                             int* endOffset) const override {
        return unitOfText(offset, boundary, UnitPlace::Before, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                         int* endOffset) const override {
        return unitOfText(offset, boundary, UnitPlace::At, startOffset, endOffset);
    }
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                            int* endOffset) const override {
        return unitOfText(offset, boundary, UnitPlace::After, startOffset, endOffset);
    }

private:
    // What shows of the text, and where on the screen, as of the last request.
    struct Shown {
        const QChar* text = nullptr;
        qsizetype size = -1, cursor = -1;
        QSize boxSize;
        QPoint windowAt, origin;
        qsizetype first = 0, last = -1;
        QRect beforeFirst, afterLast;

        // What shows of a character's rectangle: the first and last characters that show may be
        // cut by the box's edges.
        QRect clipped(const QRect& rect) const {
            const QRect box(origin, boxSize);
            const int left = std::clamp(rect.left(), box.left(), box.right());
            const int right = std::clamp(rect.right(), left, box.right());
            return QRect(QPoint(left, rect.top()), QPoint(right, rect.bottom())) & box;
        }
    };

    const Shown& shownPart() const {
        const QString& text = box_->text();
        const QPoint windowAt = box_->window()->pos();
        if (shown_.text == text.constData() && shown_.size == text.size() &&
            shown_.cursor == box_->cursorPosition() && shown_.boxSize == box_->size() &&
            shown_.windowAt == windowAt)
            return shown_;
        Shown shown;
        shown.text = text.constData();
        shown.size = text.size();
        shown.cursor = box_->cursorPosition();
        shown.boxSize = box_->size();
        shown.windowAt = windowAt;
        shown.origin = box_->mapToGlobal(QPoint(0, 0));
        const int middle = box_->height() / 2;
        shown.first = box_->positionAtPoint(QPoint(0, middle));
        shown.last = box_->positionAtPoint(QPoint(box_->width() - 1, middle));
        const QRect first = shown.clipped(box_->characterRect(shown.first).translated(shown.origin));
        const QRect last = shown.clipped(box_->characterRect(shown.last).translated(shown.origin));
        shown.beforeFirst = QRect(first.left(), first.top(), 1, first.height());
        shown.afterLast = QRect(last.right(), last.top(), 1, last.height());
        shown_ = shown;
        return shown_;
    }

    QString unitOfText(int offset, QAccessible::TextBoundaryType boundary, UnitPlace place,
                       int* startOffset, int* endOffset) const {
        const QString& text = box_->text();
        switch (boundary) {
        case QAccessible::CharBoundary:
            return textUnit(text, offset, TextUnit::Character, place, startOffset, endOffset);
        case QAccessible::WordBoundary:
            return textUnit(text, offset, TextUnit::Word, place, startOffset, endOffset);
        case QAccessible::SentenceBoundary:
            return textUnit(text, offset, TextUnit::Sentence, place, startOffset, endOffset);
        case QAccessible::LineBoundary:
        case QAccessible::ParagraphBoundary:
            return textUnit(text, offset, TextUnit::Line, place, startOffset, endOffset);
        case QAccessible::NoBoundary:
            break;
        }
        // The whole text, as far as one answer carries it.
        *startOffset = 0;
        *endOffset = place == UnitPlace::At ? int(std::min(text.size(), answeredTextLimit)) : 0;
        return place == UnitPlace::At ? this->text(0, -1) : QString();
    }

    EditBox* box_;
    mutable Shown shown_;
    mutable int lastAsked_ = -2;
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
    return textUnit(text, offset, TextUnit::Line, UnitPlace::At, startOffset, endOffset);
}

namespace {

// As the box's own Ctrl+Left and Ctrl+Right see words (edit_box.cpp): runs of letters, digits
// and "_", Chinese ones included.
bool isWordCharacter(QChar c) { return c.isLetterOrNumber() || c == u'_'; }

// A word starts at a word character after any other; what lies between two words belongs to the
// first, so that the word at the caret after Ctrl+Right is the one the caret is at.
bool startsWord(const QString& text, qsizetype at) {
    return at == 0 || (isWordCharacter(text[at]) && !isWordCharacter(text[at - 1]));
}

bool endsSentenceAlways(QChar c) {
    return c == u'。' || c == u'！' || c == u'？' || c == u'\n';
}

// A sentence starts at the first character after "。", "！", "？" or a line break, or after ".",
// "!" or "?" and a space: the dots of "example.com" end nothing.
bool startsSentence(const QString& text, qsizetype at, qsizetype from) {
    if (at == from) return true;
    if (text[at].isSpace()) return false;
    const QChar before = text[at - 1];
    if (endsSentenceAlways(before)) return true;
    if (!before.isSpace()) return false;
    qsizetype mark = at - 1;
    while (mark > from && text[mark].isSpace() && text[mark] != u'\n') --mark;
    return text[mark] == u'\n' || endsSentenceAlways(text[mark]) || text[mark] == u'.' ||
           text[mark] == u'!' || text[mark] == u'?';
}

struct Span {
    qsizetype start, end;
};

// The unit that holds the character at `at` (before the end of the text), within the piece of
// answeredTextLimit characters that holds it: a scan no longer than the unit.
Span unitHolding(const QString& text, qsizetype at, TextUnit unit) {
    const qsizetype from = at - at % answeredTextLimit;
    const qsizetype to = std::min(text.size(), from + answeredTextLimit);
    Span span{at, at + 1};
    switch (unit) {
    case TextUnit::Character:
        if (at > 0 && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate()) --span.start;
        span.end = span.start + 1;
        if (span.end < text.size() && text[span.start].isHighSurrogate() &&
            text[span.end].isLowSurrogate())
            ++span.end;
        return span;
    case TextUnit::Word:
        while (span.start > from && !startsWord(text, span.start)) --span.start;
        while (span.end < to && !startsWord(text, span.end)) ++span.end;
        return span;
    case TextUnit::Sentence:
        while (!startsSentence(text, span.start, from)) --span.start;
        while (span.end < to && !startsSentence(text, span.end, from)) ++span.end;
        return span;
    case TextUnit::Line:
        while (span.start > from && text[span.start - 1] != u'\n') --span.start;
        span.end = at;
        while (span.end < to && text[span.end] != u'\n') ++span.end;
        if (span.end < to) ++span.end;  // with the line break
        return span;
    }
    return span;
}

// The unit at `at`, the end of the text included: there the character is empty, and the word,
// sentence or line the last one (a line after a final line break is empty).
Span unitAt(const QString& text, qsizetype at, TextUnit unit) {
    if (at < text.size()) return unitHolding(text, at, unit);
    if (text.isEmpty() || unit == TextUnit::Character ||
        (unit == TextUnit::Line && text.back() == u'\n'))
        return {text.size(), text.size()};
    return unitHolding(text, text.size() - 1, unit);
}

}  // namespace

QString textUnit(const QString& text, int offset, TextUnit unit, UnitPlace place, int* startOffset,
                 int* endOffset) {
    const qsizetype at =
        offset < 0 ? text.size() : std::clamp<qsizetype>(offset, 0, text.size());
    Span span = unitAt(text, at, unit);
    switch (place) {
    case UnitPlace::At: break;
    case UnitPlace::Before:
        span = span.start == 0 ? Span{0, 0} : unitHolding(text, span.start - 1, unit);
        break;
    case UnitPlace::After:
        span = span.end >= text.size() ? Span{text.size(), text.size()}
                                       : unitHolding(text, span.end, unit);
        break;
    }
    *startOffset = int(span.start);
    *endOffset = int(span.end);
    return text.mid(span.start, span.end - span.start);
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

namespace {

// Qt 6.4's bridge answers a range's extent by asking for each offset of the range in turn, on the
// main thread: -10^8..10^8 on a box of 27 characters kept the window from answering for 227 s,
// and still for seconds when each character costs a comparison. The request is rewritten before
// the bridge handles it, to the offsets whose rectangles make the same union.
void boundRangeExtents(const QDBusMessage& call) {
    static const QString prefix = QStringLiteral("/org/a11y/atspi/accessible/");
    if (call.member() != u"GetRangeExtents" || call.interface() != u"org.a11y.atspi.Text" ||
        !call.path().startsWith(prefix))
        return;
    bool isNumber = false;
    const QAccessible::Id id = QStringView(call.path()).sliced(prefix.size()).toUInt(&isNumber);
    QList<QVariant> arguments = call.arguments();
    if (!isNumber || arguments.size() != 3) return;
    auto* box = dynamic_cast<AccessibleEditBox*>(QAccessible::accessibleInterface(id));
    if (!box || !box->isValid()) return;
    const auto [start, end] = box->rangeToMeasure(arguments[0].toInt(), arguments[1].toInt());
    arguments[0] = start;
    arguments[1] = end;
    // The hook's message shares its arguments with the one the bridge then handles.
    const_cast<QDBusMessage&>(call).setArguments(arguments);
}

}  // namespace

void EditBox::announceToScreenReaders() {
    QAccessible::installFactory(accessibleObject);
    qDBusAddSpyHook(boundRangeExtents);
}

}  // namespace winlayer::qt
