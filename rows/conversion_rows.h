// Conversion rows as the windows show them: a row of the core (source box, convert button,
// result box, link template) under a heading such as "Clash". From a window's rows this unit
// makes the convert buttons' clicks and the names a screen reader announces for the row's
// controls, so each window states each row and each heading once. It knows the core and the
// window layer; neither of them knows it.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "core/conversion.h"
#include "winlayer/window_template.h"

namespace rows {

// The captions beside a row's source box and result box.
inline constexpr std::string_view sourceCaption = "原链接";
inline constexpr std::string_view resultCaption = "转换后";

struct HeadedRow {
    core::ConversionRow row;
    std::string_view heading;  // the word above the row, without the blanks that place it
};

// Each row's convert button runs the conversion action for its own row; the window's template
// check then also makes sure that the row's two names are edit boxes of that window. The rows
// must outlive the clicks: each click refers to its row.
std::vector<winlayer::ClickBinding> conversionClicks(std::span<const HeadedRow> rows);

// `controls` with the screen-reader names of each row's source box, convert button and result
// box filled in: in the row headed "Clash", "Clash 原链接", "Clash 转换按钮" (the button's own
// caption last) and "Clash 转换后", so a user who cannot see the layout still knows which of four
// alike boxes the cursor is in. The other entries are returned as they were.
std::vector<winlayer::ControlEntry> withRowNames(std::vector<winlayer::ControlEntry> controls,
                                                 std::span<const HeadedRow> rows);

}  // namespace rows
