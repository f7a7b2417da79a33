// Texts that the conversion windows share: the captions of source and result boxes, the blanks
// that place the headings, and the dashes of the separators.
#pragma once

#include <string>
#include <string_view>

#include "rows/conversion_rows.h"

namespace frontdual {

inline constexpr std::string_view source = rows::sourceCaption;
inline constexpr std::string_view result = rows::resultCaption;

inline std::string spaces(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

// `pairs` times "- ".
inline std::string dashes(int pairs) {
    std::string text;
    for (int i = 0; i < pairs; ++i) text += "- ";
    return text;
}

}  // namespace frontdual
