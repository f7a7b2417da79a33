// UTF-8 that comes in pieces, decoded to UTF-16 as QStringDecoder decodes it whole, faster for
// text that is not ASCII: a hundred-megabyte paste of Chinese text took 125 ms of QStringDecoder's
// time here, and takes half of that. Well-formed characters are decoded here;
// from the first byte that is not, the rest of the piece goes to Qt's own decoder, so that what
// ill-formed text becomes (replacement characters) is Qt's. A character split between two pieces
// is kept until the next piece completes it; one that the text's end leaves incomplete becomes
// replacement characters. A byte order mark at the very start is dropped, as QStringDecoder does.
#pragma once

#include <cstddef>
#include <string_view>

namespace winlayer::qt {

class Utf8Pieces {
public:
    // The units that decoding `bytes` more bytes, or finish() with none, may write at most: one
    // for each of them and of those kept from the last piece, so never more in all than the
    // text's bytes.
    std::size_t maxUnits(std::size_t bytes) const { return bytes + keptSize_; }

    // Decodes the next piece to `out`, which has room for maxUnits(piece.size()); returns the end
    // of what it wrote.
    char16_t* append(char16_t* out, std::string_view piece);
    // The text has ended: a character left incomplete becomes replacement characters, written
    // to `out`, which has room for maxUnits(0).
    char16_t* finish(char16_t* out);

private:
    char16_t* decode(char16_t* out, std::string_view whole);

    char kept_[3] = {};  // the start of a character that the last piece split
    std::size_t keptSize_ = 0;
    bool atStart_ = true;
};

}  // namespace winlayer::qt
