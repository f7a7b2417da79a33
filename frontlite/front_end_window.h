// The front-end window: frontlite's one window, with a Clash row and a Base64 row addressed to
// the conversion backend on the user's own machine, and the terms of use over a tiled picture.
#pragma once

#include <array>

#include "core/conversion.h"
#include "rows/conversion_rows.h"
#include "winlayer/window_template.h"

namespace frontlite {

inline constexpr std::array frontEndRows{
    rows::HeadedRow{{"编辑框1", "按钮1", "编辑框2", core::localClash}, "Clash"},
    rows::HeadedRow{{"编辑框3", "按钮2", "编辑框4", core::localMixed}, "Base64"},
};
inline constexpr const core::ConversionRow& clashRow = frontEndRows[0].row;
inline constexpr const core::ConversionRow& base64Row = frontEndRows[1].row;

const winlayer::WindowTemplate& frontEndWindow();

}  // namespace frontlite
