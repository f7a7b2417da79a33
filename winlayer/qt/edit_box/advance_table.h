// The width table of one font: the advance of each character that can be added up instead of
// shaped, so that the widths of a hundred-megabyte paste take a fraction of a second where
// shaping them took more than one. It answers for a piece of text either its width, as the sum of
// its characters' advances, or "shape it". The table holds:
// - printable ASCII and Latin-1, what links are made of, with every pair of them that shaping
//   draws narrower or wider than their two advances (a font that joins "fi" into one glyph);
// - characters that stand alone in every font: Chinese, Japanese kana, Korean syllables and
//   bopomofo, and pictographs (emoji), each measured the first time it is met.
// Anything else is shaped: combining marks, joiners and variation selectors, emoji modifiers and
// flags, and every script whose letters join or reorder (Arabic, Devanagari, Thai...).
// It knows nothing of where a text is shown; text_widths.h adds pieces up into positions.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QStringView>
#include <array>
#include <bitset>
#include <cstdint>
#include <memory>

namespace winlayer::qt {

class AdvanceTable {
public:
    static constexpr qreal notInTable = -1;

    explicit AdvanceTable(const QFont& font);

    // The table of `font`, made once for each font a program's boxes use.
    static std::shared_ptr<AdvanceTable> of(const QFont& font);

    // The width of `text` as the sum of its advances, or notInTable when it must be shaped.
    qreal sum(QStringView text);

    // The advance of one character, or notInTable when it is not in the table.
    qreal advance(char32_t c);

private:
    // Advances are kept as the font engine gives them, in 64ths of a pixel, and added up as
    // integers, exactly, a character in a step or two.
    using Units = std::int32_t;
    static constexpr Units unitsNotInTable = -1;
    static constexpr Units notMeasuredYet = -2;
    using Page = std::array<Units, 256>;

    Units measure(const QString& text) const;
    Units units(char32_t c);

    QFontMetricsF metrics_;
    Page latin1_;
    std::bitset<256 * 256> joinedPair_;
    bool anyJoinedPair_ = false;
    // The advances of the characters past Latin-1, by pages of 256 made as they are first met:
    // a Chinese text uses a few dozen of the 4,352 pages.
    std::array<std::unique_ptr<Page>, 0x110000 / 256> pages_;
};

}  // namespace winlayer::qt
