#include "winlayer/qt/edit_box/text_widths.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>

namespace winlayer::qt {

void TextWidths::setFont(const QFont& font) {
    font_ = font;
    font_.setKerning(false);
    // Latin text unshaped, so that its widths add up: DejaVu Sans, the usual default, would
    // otherwise join "ff" into one glyph, and one block in ten of a random token holds an "ff".
    font_.setStyleStrategy(QFont::StyleStrategy(font_.styleStrategy() | QFont::PreferNoShaping));
    advances_.reset();
    blockEnds_.clear();
}

AdvanceTable& TextWidths::advances() const {
    if (!advances_) advances_ = AdvanceTable::of(font_);
    return *advances_;
}

qsizetype TextWidths::blockStart(qsizetype block) const {
    qsizetype start = std::min(block * blockSize, text_.size());
    if (start > 0 && start < text_.size() && text_[start].isLowSurrogate()) ++start;
    return start;
}

qsizetype TextWidths::blockCount() const { return (text_.size() + blockSize - 1) / blockSize; }

qsizetype TextWidths::blockOf(qsizetype position) const {
    qsizetype block = position / blockSize;
    if (block > 0 && position < blockStart(block)) --block;
    return block;
}

qreal TextWidths::widthOf(qsizetype from, qsizetype to) const {
    const QStringView part = QStringView(text_).mid(from, to - from);
    const qreal added = advances().sum(part);
    return added >= 0 ? added : QFontMetricsF(font_).horizontalAdvance(part.toString());
}

void TextWidths::measureBlocksUpTo(qsizetype block) const {
    const qsizetype wanted = std::min(block, blockCount());
    if (qsizetype(blockEnds_.size()) >= wanted) return;
    blockEnds_.reserve(std::size_t(wanted));
    for (qsizetype b = qsizetype(blockEnds_.size()); b < wanted; ++b) {
        const qreal before = b == 0 ? 0 : blockEnds_[std::size_t(b - 1)];
        blockEnds_.push_back(before + widthOf(blockStart(b), blockStart(b + 1)));
    }
}

void TextWidths::forgetFrom(qsizetype position) {
    // The block before the one holding `position` may end at its first character.
    const qsizetype keep = std::max<qsizetype>(0, position / blockSize - 1);
    if (qsizetype(blockEnds_.size()) > keep) blockEnds_.resize(std::size_t(keep));
}

qreal TextWidths::blockLeft(qsizetype block) const {
    measureBlocksUpTo(block);
    return block == 0 ? 0 : blockEnds_[std::size_t(block - 1)];
}

qreal TextWidths::xOf(qsizetype position) const {
    const qsizetype block = blockOf(position);
    const qreal blockX = blockLeft(block);
    const qsizetype start = blockStart(block);
    if (position == start) return blockX;
    return blockX + widthOf(start, position);
}

qsizetype TextWidths::positionAt(qreal x) const {
    if (x <= 0 || text_.isEmpty()) return 0;
    // Measure only as far as `x`: a click near the start of a long text measures one block.
    while (qsizetype(blockEnds_.size()) < blockCount() &&
           (blockEnds_.empty() || blockEnds_.back() <= x)) {
        measureBlocksUpTo(qsizetype(blockEnds_.size()) + 1);
    }
    const auto end = std::upper_bound(blockEnds_.begin(), blockEnds_.end(), x);
    if (end == blockEnds_.end()) return text_.size();
    const qsizetype block = end - blockEnds_.begin();
    const qreal blockX = block == 0 ? 0 : blockEnds_[std::size_t(block - 1)];
    const qsizetype start = blockStart(block);
    const qsizetype stop = blockStart(block + 1);

    if (advances().sum(QStringView(text_).mid(start, stop - start)) >= 0) {
        // The caret goes to the nearer edge of the character under `x`.
        qreal left = blockX;
        for (qsizetype i = start; i < stop;) {
            // A block that adds up holds no half of a character outside the basic plane.
            const bool pair = text_[i].isHighSurrogate();
            const char32_t c =
                pair ? QChar::surrogateToUcs4(text_[i], text_[i + 1]) : char32_t(text_[i].unicode());
            const qreal advance = advances().advance(c);
            if (x < left + advance / 2) return i;
            left += advance;
            i += pair ? 2 : 1;
        }
        return stop;
    }
    QTextLayout layout(text_.mid(start, stop - start), font_);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return start + line.xToCursor(x - blockX);
}

}  // namespace winlayer::qt
