// Where each position of a single-line text lies, in pixels from the text's start: what the edit
// box scrolls, draws and hit-tests by. The text is measured in blocks of characters, from the
// start and only as far as asked, and the width of each measured block is kept until an edit
// changes it, so the x of a caret at the end of a ten-megabyte link costs one block once the
// blocks before it are known. A block whose characters are all in the font's advance table is
// added up, any other block is shaped. It knows nothing of painting, the caret or editing; the
// box tells it of every change of its text.
#pragma once

#include <QFont>
#include <QString>
#include <memory>
#include <vector>

#include "winlayer/qt/edit_box/advance_table.h"

namespace winlayer::qt {

class TextWidths {
public:
    // Characters measured and drawn together. Small enough that shaping one block costs next to
    // nothing, large enough that a 10 MB link has only some twenty thousand of them.
    static constexpr qsizetype blockSize = 512;

    // Measures `text`, which the owner keeps and changes; it must outlive this.
    explicit TextWidths(const QString& text) : text_(text) {}

    // Measures from now on in `font` without kerning and, for Latin text, without shaping, so
    // that a block's width is the sum of its characters' advances and "AV" in a link does not move
    // the rest of a ten-megabyte line. The font the text is also drawn in.
    void setFont(const QFont& font);
    const QFont& font() const { return font_; }

    // The text changed from `position` on / wholly: the widths kept from there on are dropped.
    void forgetFrom(qsizetype position);
    void forgetAll() { blockEnds_.clear(); }

    qreal xOf(qsizetype position) const;
    // The position whose edge is nearest to `x`.
    qsizetype positionAt(qreal x) const;

    // The blocks, for drawing a text block by block at the x where each starts. A block never
    // starts between the two halves of a character outside the basic plane.
    qsizetype blockStart(qsizetype block) const;
    qsizetype blockCount() const;
    // The block holding `position`: the one before it when the position is where it starts.
    qsizetype blockOf(qsizetype position) const;
    qreal blockLeft(qsizetype block) const;

private:
    AdvanceTable& advances() const;
    qreal widthOf(qsizetype from, qsizetype to) const;
    void measureBlocksUpTo(qsizetype block) const;

    const QString& text_;
    QFont font_;
    mutable std::vector<qreal> blockEnds_;  // x where each measured block ends
    mutable std::shared_ptr<AdvanceTable> advances_;  // for font_, made when first needed
};

}  // namespace winlayer::qt
