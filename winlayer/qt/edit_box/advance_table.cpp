#include "winlayer/qt/edit_box/advance_table.h"

#include <QString>
#include <cmath>
#include <map>
#include <vector>

namespace winlayer::qt {
namespace {

// Pictographs (emoji) and the characters of East Asian scripts are each drawn from a font of
// their own kind when the box's font lacks them; a block holding both is shaped, so that neither
// is measured alone in a font that shaping would not choose for it.
bool isPictograph(char32_t c) { return c >= 0x1f000 && c < 0x20000; }

// Characters whose advance in a line is their advance alone: no shaping joins, reorders or
// stacks them, in any font.
bool standsAlone(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Other_Control: return false;
    default: break;
    }
    switch (QChar::script(c)) {
    case QChar::Script_Han:
    case QChar::Script_Hiragana:
    case QChar::Script_Katakana:
    case QChar::Script_Bopomofo: return true;
    // Precomposed syllables only: the conjoining jamo build syllables together.
    case QChar::Script_Hangul: return c >= 0xac00 && c <= 0xd7a3;
    // Emoji: not the skin-tone modifiers, which join the emoji before them, nor the regional
    // indicators, pairs of which are flags (U+1F1E6 and up, below this range).
    case QChar::Script_Common:
        return c >= 0x1f300 && c < 0x1fb00 && !(c >= 0x1f3fb && c <= 0x1f3ff) &&
               QChar::category(c) == QChar::Symbol_Other;
    default: return false;
    }
}

}  // namespace

AdvanceTable::AdvanceTable(const QFont& font) : metrics_(font) {
    std::vector<char16_t> characters;
    for (char16_t c = 0; c < 256; ++c) {
        // A soft hyphen is nothing inside a word and a hyphen at a break: it is shaped.
        const bool inTable = (c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c != 0xad);
        latin1_[c] = inTable ? measure(QString(QChar(c))) : unitsNotInTable;
        if (inTable) characters.push_back(c);
    }
    // Every ordered pair, shaped in runs of 64 pairs; a run whose width is not the sum of its
    // advances is looked at pair by pair.
    QString run;
    Units sum = 0;
    const auto check = [&] {
        if (measure(run) != sum) {
            for (qsizetype i = 0; i + 1 < run.size(); ++i) {
                const char16_t a = run[i].unicode(), b = run[i + 1].unicode();
                if (measure(run.mid(i, 2)) != latin1_[a] + latin1_[b]) {
                    joinedPair_.set(a * 256 + b);
                    anyJoinedPair_ = true;
                }
            }
        }
        run.clear();
        sum = 0;
    };
    for (char16_t a : characters) {
        for (char16_t b : characters) {
            run += QChar(a);
            run += QChar(b);
            sum += latin1_[a] + latin1_[b];
            if (run.size() == 128) check();
        }
    }
    if (!run.isEmpty()) check();
}

std::shared_ptr<AdvanceTable> AdvanceTable::of(const QFont& font) {
    // Every box of a program uses the same font or two.
    static std::map<QString, std::shared_ptr<AdvanceTable>> made;
    std::shared_ptr<AdvanceTable>& entry = made[font.key()];
    if (!entry) entry = std::make_shared<AdvanceTable>(font);
    return entry;
}

AdvanceTable::Units AdvanceTable::measure(const QString& text) const {
    // The font engine measures in 64ths of a pixel; the metrics give them as a real number.
    return Units(std::lround(metrics_.horizontalAdvance(text) * 64));
}

AdvanceTable::Units AdvanceTable::units(char32_t c) {
    if (c < 256) return latin1_[c];
    if (c >= 0x110000) return unitsNotInTable;
    std::unique_ptr<Page>& page = pages_[c / 256];
    if (!page) {
        page = std::make_unique<Page>();
        page->fill(notMeasuredYet);
    }
    Units& entry = (*page)[c % 256];
    if (entry == notMeasuredYet) {
        entry = standsAlone(c) ? measure(QString::fromUcs4(&c, 1)) : unitsNotInTable;
    }
    return entry;
}

qreal AdvanceTable::advance(char32_t c) {
    const Units added = units(c);
    return added < 0 ? notInTable : qreal(added) / 64;
}

qreal AdvanceTable::sum(QStringView text) {
    // A hundred-megabyte paste is added up here character by character: each kind of character
    // takes the fewest steps it can, and one met for the first time is measured by units().
    std::int64_t width = 0;
    char16_t previous = 0;  // the Latin-1 character before, or 0
    bool eastAsian = false, pictograph = false;
    const char16_t* const end = text.utf16() + text.size();
    for (const char16_t* at = text.utf16(); at != end;) {
        const char16_t u = *at++;
        if (u < 256) {
            const Units added = latin1_[u];
            if (added < 0 || (anyJoinedPair_ && joinedPair_[previous * 256 + u])) return notInTable;
            width += added;
            previous = u;
            continue;
        }
        previous = 0;
        char32_t c = u;
        if (QChar::isHighSurrogate(u) && at != end && QChar::isLowSurrogate(*at)) {
            c = QChar::surrogateToUcs4(u, *at++);
            (isPictograph(c) ? pictograph : eastAsian) = true;
        } else {
            // In the basic plane only East Asian characters are in the table.
            eastAsian = true;
        }
        const Page* page = pages_[c / 256].get();
        Units added = page ? (*page)[c % 256] : notMeasuredYet;
        if (added < 0) {
            if (added == notMeasuredYet) added = units(c);
            if (added < 0) return notInTable;
        }
        width += added;
    }
    return pictograph && eastAsian ? notInTable : qreal(width) / 64;
}

}  // namespace winlayer::qt
