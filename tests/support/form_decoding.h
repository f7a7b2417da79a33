// Form decoding of one key or value of a link's query, as a backend's query parser does it: "+"
// is a blank, "%XX" the byte XX. The core test and the link fuzzer read the links the core
// composes back through it; it is the reader's side, never used by the programs.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace test_support {

inline int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The decoded bytes; none when a "%" is not followed by two hex digits, e.g. "%zz", which a
// backend would reject or misread.
inline std::optional<std::string> formDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] != '%') {
            decoded += text[i];
        } else if (i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            decoded += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            return std::nullopt;
        }
    }
    return decoded;
}

}  // namespace test_support
