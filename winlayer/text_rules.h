// The rules for texts that every backend applies alike, so that both desktops read a label the
// same way to a screen reader and put the same part of a paste into a box (and so compose the
// same link from it). Each works on the code units of whatever text its toolkit holds (UTF-8,
// UTF-16 as char16_t or wchar_t): every character it looks at is ASCII, which no unit of
// another character can be mistaken for in either encoding.
//
// Not here: drawing a label, or reading the clipboard; the backends do those with their toolkit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace winlayer {

// How many units of a pasted text go into a box: those before its first line end or zero. A
// subscription link is one line, and one copied from a list or a file usually comes with its
// line end ("link⏎"), which must not become part of the link; what follows is another line, not
// more of this one. A text ends at a zero on its way to a link, so "abc\0def" is "abc".
// A 100 MB paste is looked through in blocks: every unit that ends it is below 14, and a block
// whose least unit is not that low, nearly every block of a link, is passed over without a
// branch a unit, which compilers turn into vector instructions.
template <typename Unit>
std::size_t pastedLength(std::basic_string_view<Unit> pasted) {
    using Bits = std::make_unsigned_t<Unit>;
    constexpr std::size_t block = 64;
    std::size_t start = 0;
    for (; pasted.size() - start >= block; start += block) {
        Bits least = Bits(~Bits(0));
        for (std::size_t i = start; i < start + block; ++i)
            least = std::min(least, Bits(pasted[i]));
        if (least < 14) break;
    }
    const auto end = std::find_if(
        pasted.begin() + std::ptrdiff_t(start), pasted.end(),
        [](Unit unit) { return unit == Unit('\0') || unit == Unit('\r') || unit == Unit('\n'); });
    return static_cast<std::size_t>(end - pasted.begin());
}

// The most a paste or a drop puts into a box, in bytes of its UTF-8 form (as the link composed
// from it holds it), 128 MiB as on Linux: more than the 100 MB that scripts/bench pastes. A
// larger one is not taken; the box keeps its text and the user is told.
inline constexpr std::size_t pastedSizeLimit = std::size_t{128} << 20;

// A line of hyphens, "- - - -" or "-----": a rule, which a reader would spell out one by one.
template <typename Unit>
bool isRule(std::basic_string_view<Unit> drawn) {
    return drawn.find(Unit('-')) != drawn.npos &&
           std::all_of(drawn.begin(), drawn.end(),
                       [](Unit unit) { return unit == Unit('-') || unit == Unit(' '); });
}

// A label's text as a reader should say it: "服务条款&用户条款" shows no "&", only an underline
// under "用" ("&&" shows one "&"), and the blanks of "                  Clash转换" only move the
// word to the middle, as the line end after the last line of a wrapped text moves nothing.
template <typename Unit>
std::basic_string<Unit> spokenText(std::basic_string_view<Unit> drawn) {
    std::basic_string<Unit> spoken;
    spoken.reserve(drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (drawn[i] == Unit('&') && i + 1 < drawn.size()) ++i;
        spoken += drawn[i];
    }
    const Unit blank[] = {Unit(' '), Unit('\r'), Unit('\n')};
    const std::basic_string_view<Unit> blanks(blank, 3);
    const std::size_t first = spoken.find_first_not_of(blanks);
    if (first == spoken.npos) return {};
    return spoken.substr(first, spoken.find_last_not_of(blanks) - first + 1);
}

}  // namespace winlayer
