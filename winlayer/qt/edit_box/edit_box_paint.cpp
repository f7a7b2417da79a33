// The edit box as it shows: its sunken edge, the part of its text that the box's width holds,
// the selection, what an input method composes, and the blinking caret.
#include <QApplication>
#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleOptionFrame>
#include <algorithm>

#include "winlayer/qt/edit_box/edit_box.h"

namespace winlayer::qt {
namespace {

// Space between the sunken edge and the text.
constexpr int horizontalMargin = 2;
constexpr int verticalMargin = 1;

}  // namespace

QSize EditBox::sizeHint() const {
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    return {120, fontMetrics().height() + 2 * (frame + verticalMargin)};
}

QRect EditBox::textArea() const {
    const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    return rect().adjusted(frame + horizontalMargin, frame + verticalMargin,
                           -(frame + horizontalMargin), -(frame + verticalMargin));
}

qreal EditBox::baseline() const {
    const QRect area = textArea();
    const QFontMetricsF metrics(widths_.font());
    return area.top() + (area.height() - metrics.height()) / 2 + metrics.ascent();
}

void EditBox::scrollToCursor() {
    const qreal width = textArea().width();
    const qreal x = xOf(cursor_);
    if (cursor_ == text_.size()) {
        scroll_ = std::max<qreal>(0, x - width + 1);  // show as much as fits before the end
    } else if (x < scroll_) {
        scroll_ = x;
    } else if (x > scroll_ + width - 1) {
        scroll_ = x - width + 1;
    }
}

void EditBox::restartBlink() {
    caretShown_ = hasFocus();
    const int flash = QApplication::cursorFlashTime();
    if (hasFocus() && flash > 0) {
        blink_.start(flash / 2, this);
    } else {
        blink_.stop();
    }
}

void EditBox::drawBlocks(QPainter& painter, qsizetype first, qsizetype last, qreal originX) const {
    bool lastTookNoWidth = false;
    for (qsizetype b = first; b <= last && widths_.blockStart(b) < text_.size(); ++b) {
        const qreal x = widths_.blockLeft(b);
        // Glyphless text takes no width: ten megabytes of a combining accent, or of a private-use
        // character no font has, are twenty thousand blocks at one x, every one of them in the
        // caret's column, and drawing them all at each blink kept a core busy. A block of no
        // width after another one is left out: it would only stack more marks on the same spot.
        const bool takesNoWidth = widths_.blockLeft(b + 1) == x;
        if (takesNoWidth && lastTookNoWidth) continue;
        lastTookNoWidth = takesNoWidth;
        const qsizetype start = widths_.blockStart(b);
        painter.drawText(QPointF(originX + x, baseline()),
                         text_.mid(start, widths_.blockStart(b + 1) - start));
    }
}

void EditBox::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, this);
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);

    const QRect area = textArea();
    const QRect dirty = area & event->rect();
    if (dirty.isEmpty()) return;
    painter.setClipRect(dirty);

    // Only the blocks that reach into the dirty part are drawn.
    const qreal left = scroll_ + dirty.left() - area.left();
    const qreal right = scroll_ + dirty.right() + 1 - area.left();
    const qsizetype firstBlock = widths_.blockOf(positionAt(left));
    const qsizetype lastBlock =
        std::max(firstBlock, positionAt(right) / TextWidths::blockSize);
    const qsizetype visibleFrom = widths_.blockStart(firstBlock);
    const qsizetype visibleTo = widths_.blockStart(lastBlock + 1);
    const qreal originX = area.left() - scroll_;

    painter.setFont(widths_.font());
    painter.setPen(palette().color(QPalette::Text));
    drawBlocks(painter, firstBlock, lastBlock, originX);

    // The selection shows only while the box has the focus.
    if (hasFocus() && hasSelection() && selectionEnd() > visibleFrom &&
        selectionStart() < visibleTo) {
        const qreal x0 = selectionStart() <= visibleFrom ? area.left()
                                                         : originX + xOf(selectionStart());
        // To the edge only where the selected text goes on beyond it.
        const qreal x1 = selectionEnd() > visibleTo ? area.right() + 1
                                                    : originX + xOf(selectionEnd());
        const QRectF selected(x0, area.top(), x1 - x0, area.height());
        painter.setClipRect(selected.toAlignedRect() & dirty);
        painter.fillRect(selected, palette().color(QPalette::Highlight));
        painter.setPen(palette().color(QPalette::HighlightedText));
        drawBlocks(painter, firstBlock, lastBlock, originX);
        painter.setClipRect(dirty);
    }

    const qreal caretX = originX + xOf(cursor_);
    if (!preedit_.isEmpty()) {
        // What an input method is composing shows underlined at the caret, over the text after it.
        const qreal width = QFontMetricsF(widths_.font()).horizontalAdvance(preedit_);
        painter.fillRect(QRectF(caretX, area.top(), width, area.height()),
                         palette().color(QPalette::Base));
        QFont underlined = widths_.font();
        underlined.setUnderline(true);
        painter.setFont(underlined);
        painter.setPen(palette().color(QPalette::Text));
        painter.drawText(QPointF(caretX, baseline()), preedit_);
    }
    if (caretShown_ && preedit_.isEmpty()) {
        painter.fillRect(QRectF(caretX, area.top(), 1, area.height()),
                         palette().color(QPalette::Text));
    }
    // Where a text dragged over the box would drop: a caret of its own, steady, not blinking.
    if (dropCaret_ >= 0) {
        painter.fillRect(QRectF(originX + xOf(dropCaret_), area.top(), 2, area.height()),
                         palette().color(QPalette::Text));
    }
}

void EditBox::timerEvent(QTimerEvent* event) {
    if (event->timerId() != blink_.timerId()) return QWidget::timerEvent(event);
    caretShown_ = !caretShown_;
    // Only the caret's column is repainted, so a blink costs one block however long the text.
    const QRect area = textArea();
    const int x = int(area.left() - scroll_ + xOf(cursor_));
    update(QRect(x - 1, area.top(), 3, area.height()));
}

void EditBox::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        setTextFont();
        update();
    }
    QWidget::changeEvent(event);
}
}  // namespace winlayer::qt
