// The width table of one font: the advance of each character that can be added up instead of
// shaped, so that the widths of a ten-megabyte link take milliseconds where shaping them took more
// than a second. It answers for a piece of text either its width, as the sum of its characters'
// advances, or "shape it": for a character outside the table, and for a pair of characters that
// shaping draws narrower or wider than their two advances (a font that joins "fi" into one glyph).
// It knows nothing of where a text is shown; text_widths.h adds pieces up into positions.
#pragma once

#include <QFont>
#include <QStringView>
#include <array>
#include <bitset>
#include <memory>

namespace winlayer::qt {

class AdvanceTable {
public:
    static constexpr qreal notInTable = -1;

    explicit AdvanceTable(const QFont& font);

    // The table of `font`, made once for each font a program's boxes use.
    static std::shared_ptr<const AdvanceTable> of(const QFont& font);

    // The width of `text` as the sum of its advances, or notInTable when it must be shaped.
    qreal sum(QStringView text) const;

    // The advance of a character the table holds (a Latin-1 one); notInTable otherwise.
    qreal advance(QChar c) const { return c.unicode() > 0xff ? notInTable : latin1_[c.unicode()]; }

private:
    std::array<qreal, 256> latin1_;
    std::bitset<256 * 256> joinedPair_;
    bool anyJoinedPair_ = false;
};

}  // namespace winlayer::qt
