/*
 * Decodes UTF-8 that arrives in pieces into UTF-16 written to the caller's buffer. append first
 * completes a character held from the last piece, then holds back one the new piece leaves
 * unfinished. It passes the rest to decode, which converts well-formed characters itself and hands
 * everything from the first ill-formed byte to a stateless QStringDecoder. finish gives any bytes
 * still held to that decoder. atStart_ lets a byte order mark be dropped only at the text's very
 * start.
 */
#include "winlayer/qt/x11/utf8_pieces.h"

#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace winlayer::qt {
namespace {

// A continuation byte has the bits 10 on top.
bool continues(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// The bytes of the character whose first byte is `lead`, or 1 for a byte that starts none.
std::size_t lengthOf(unsigned char lead) {
    // 0xc0 and 0xc1 could only start overlong forms, and leads above 0xf4 would pass U+10FFFF;
    // like continuation bytes they give 1, which decode treats as ill-formed.
    if (lead >= 0xc2 && lead < 0xe0) return 2;
    if (lead >= 0xe0 && lead < 0xf0) return 3;
    if (lead >= 0xf0 && lead < 0xf5) return 4;
    return 1;
}

// Ill-formed text, and whatever follows it in its piece, decoded by Qt.
char16_t* decodedByQt(char16_t* out, std::string_view bytes) {
    // Stateless, so each call starts afresh; ConvertInitialBom keeps a byte order mark at the
    // start of the handed bytes, which are not the text's start.
    QStringDecoder qt(QStringDecoder::Utf8,
                      QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return reinterpret_cast<char16_t*>(qt.appendToBuffer(
        reinterpret_cast<QChar*>(out), QByteArrayView(bytes.data(), qsizetype(bytes.size()))));
}

// The ASCII bytes from `at` on, sixteen at a time where the processor can, as links mostly are.
char16_t* asciiRun(char16_t* out, const unsigned char*& at, const unsigned char* end) {
#ifdef __SSE2__
    const __m128i zero = _mm_setzero_si128();
    while (end - at >= 16) {
        const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // A byte with its top bit set ends the fast loop; the byte loop below copies up to it.
        if (_mm_movemask_epi8(sixteen) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(sixteen, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(sixteen, zero));
        at += 16;
        out += 16;
    }
#endif
    while (at != end && *at < 0x80) *out++ = *at++;
    return out;
}

}  // namespace

char16_t* Utf8Pieces::decode(char16_t* out, std::string_view whole) {
    const auto* at = reinterpret_cast<const unsigned char*>(whole.data());
    const unsigned char* const end = at + whole.size();
    if (atStart_ && whole.size() >= 3 && std::memcmp(at, "\xef\xbb\xbf", 3) == 0) at += 3;
    // Only input met while nothing has been decoded yet may lose its mark; an empty first piece
    // leaves atStart_ set.
    atStart_ = atStart_ && whole.empty();
    while (at != end) {
        const unsigned char lead = *at;
        if (lead < 0x80) {
            out = asciiRun(out, at, end);
            continue;
        }
        const std::size_t length = lengthOf(lead);
        if (length == 1 || std::size_t(end - at) < length || !continues(at[1])) break;
        // E.g. c3 a9 gives (0x03 << 6) | 0x29 = U+00E9; leads from 0xc2 up keep this from being
        // overlong.
        if (length == 2) {
            *out++ = char16_t((lead & 0x1f) << 6 | (at[1] & 0x3f));
            at += 2;
            continue;
        }
        if (!continues(at[2])) break;
        if (length == 3) {
            const char32_t c =
                char32_t(lead & 0x0f) << 12 | char32_t(at[1] & 0x3f) << 6 | (at[2] & 0x3f);
            if (c < 0x800 || (c >= 0xd800 && c < 0xe000)) break;  // too long, or a surrogate
            *out++ = char16_t(c);
            at += 3;
            continue;
        }
        if (!continues(at[3])) break;
        const char32_t c = char32_t(lead & 0x07) << 18 | char32_t(at[1] & 0x3f) << 12 |
                           char32_t(at[2] & 0x3f) << 6 | (at[3] & 0x3f);
        // Leads 0xf0 and 0xf4 can give values under 0x10000 or over 0x10ffff. In the pair that
        // follows, 0xd7c0 + (c >> 10) is 0xd800 plus the top ten bits of c - 0x10000: U+1F600
        // gives D83D DE00.
        if (c < 0x10000 || c > 0x10ffff) break;
        *out++ = char16_t(0xd7c0 + (c >> 10));
        *out++ = char16_t(0xdc00 | (c & 0x3ff));
        at += 4;
    }
    if (at == end) return out;
    return decodedByQt(out,
                       std::string_view(reinterpret_cast<const char*>(at), std::size_t(end - at)));
}

char16_t* Utf8Pieces::append(char16_t* out, std::string_view piece) {
    if (keptSize_ > 0) {
        // The character the last piece split, completed with as many bytes as it lacks.
        const std::size_t length = lengthOf(static_cast<unsigned char>(kept_[0]));
        char joined[4];
        std::memcpy(joined, kept_, keptSize_);
        std::size_t taken = 0;
        while (keptSize_ + taken < length && taken < piece.size() &&
               continues(static_cast<unsigned char>(piece[taken]))) {
            joined[keptSize_ + taken] = piece[taken];
            ++taken;
        }
        piece.remove_prefix(taken);
        // The piece ended before the held character did: keep the grown start and write nothing,
        // so e4 then b8 holds e4 b8.
        if (keptSize_ + taken < length && piece.empty()) {
            std::memcpy(kept_, joined, keptSize_ + taken);
            keptSize_ += taken;
            return out;
        }
        // Complete, or cut short by a byte that cannot continue it.
        out = decode(out, std::string_view(joined, keptSize_ + taken));
        keptSize_ = 0;
    }
    // A character that this piece splits waits for the next.
    std::size_t split = 0;
    // Walks back over trailing continuation bytes to their lead: a piece ending e4 b8 gives split
    // 2, and one ending e4 b8 ad gives 0. Three trailing continuation bytes with no lead give 0
    // and reach Qt as ill-formed.
    for (std::size_t back = 1; back <= std::min<std::size_t>(3, piece.size()); ++back) {
        const auto byte = static_cast<unsigned char>(piece[piece.size() - back]);
        if (continues(byte)) continue;
        if (lengthOf(byte) > back) split = back;
        break;
    }
    std::memcpy(kept_, piece.data() + piece.size() - split, split);
    keptSize_ = split;
    return decode(out, piece.substr(0, piece.size() - split));
}

char16_t* Utf8Pieces::finish(char16_t* out) {
    // Held bytes are an unfinished character, which Qt turns into replacement characters.
    if (keptSize_ == 0) return out;
    out = decodedByQt(out, std::string_view(kept_, keptSize_));
    keptSize_ = 0;
    return out;
}

}  // namespace winlayer::qt
