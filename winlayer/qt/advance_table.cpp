#include "winlayer/qt/advance_table.h"

#include <QFontMetricsF>
#include <QString>
#include <map>
#include <vector>

namespace winlayer::qt {

// The characters links are made of, printable ASCII and Latin-1, and every ordered pair of them.
AdvanceTable::AdvanceTable(const QFont& font) {
    const QFontMetricsF metrics(font);
    std::vector<char16_t> characters;
    for (char16_t c = 0; c < 256; ++c) {
        // A soft hyphen is nothing inside a word and a hyphen at a break: it is shaped.
        const bool inTable = (c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c != 0xad);
        latin1_[c] = inTable ? metrics.horizontalAdvance(QString(QChar(c))) : notInTable;
        if (inTable) characters.push_back(c);
    }
    // Every ordered pair, shaped in runs of 64 pairs; a run whose width is not the sum of its
    // advances is looked at pair by pair. Both sides add up multiples of 1/64 pixel, so they
    // are compared exactly.
    QString run;
    qreal sum = 0;
    const auto check = [&] {
        if (metrics.horizontalAdvance(run) != sum) {
            for (qsizetype i = 0; i + 1 < run.size(); ++i) {
                const char16_t a = run[i].unicode(), b = run[i + 1].unicode();
                if (metrics.horizontalAdvance(run.mid(i, 2)) != latin1_[a] + latin1_[b]) {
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

std::shared_ptr<const AdvanceTable> AdvanceTable::of(const QFont& font) {
    // Every box of a program uses the same font or two.
    static std::map<QString, std::shared_ptr<const AdvanceTable>> made;
    std::shared_ptr<const AdvanceTable>& entry = made[font.key()];
    if (!entry) entry = std::make_shared<const AdvanceTable>(font);
    return entry;
}

qreal AdvanceTable::sum(QStringView text) const {
    qreal width = 0;
    char16_t previous = 0;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u > 0xff || latin1_[u] < 0) return notInTable;
        if (anyJoinedPair_ && joinedPair_.test(previous * 256 + u)) return notInTable;
        width += latin1_[u];
        previous = u;
    }
    return width;
}

}  // namespace winlayer::qt
