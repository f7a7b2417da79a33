/*
 * Derives two things from a window's headed rows: the convert buttons' click bindings and the
 * controls' screen-reader names. Neither function keeps state, and the results depend only on the
 * rows and controls passed in.
 */
#include "rows/conversion_rows.h"

#include <string>
#include <utility>

#include "winlayer/window.h"

namespace rows {

// Produces one binding per row, in row order. Each binding holds the row's button name,
// core::conversionAction for that row, and the source and result box names.
std::vector<winlayer::ClickBinding> conversionClicks(std::span<const HeadedRow> rows) {
    std::vector<winlayer::ClickBinding> clicks;
    for (const HeadedRow& headed : rows) {
        const core::ConversionRow& row = headed.row;
        clicks.push_back({row.button, core::conversionAction(row), {row.sourceBox, row.resultBox}});
    }
    return clicks;
}

std::vector<winlayer::ControlEntry> withRowNames(std::vector<winlayer::ControlEntry> controls,
                                                 std::span<const HeadedRow> rows) {
    // The controls are scanned once per row. A control named in no row keeps its entry unchanged,
    // and one named in several rows ends with the last row's name.
    for (const HeadedRow& headed : rows) {
        const std::string heading(headed.heading);
        // For heading "Clash", the three names are "Clash 原链接", "Clash 转换" and "Clash 转换后".
        const std::pair<std::string_view, std::string> names[] = {
            {headed.row.sourceBox, heading + " " + std::string(sourceCaption)},
            {headed.row.button, heading + " 转换"},
            {headed.row.resultBox, heading + " " + std::string(resultCaption)},
        };
        for (winlayer::ControlEntry& entry : controls) {
            for (const auto& [control, name] : names) {
                if (entry.name != control) continue;
                entry.accessibleName = name;
                // A button's name ends with the caption a user sees on it, "按钮", so that a
                // user of speech input can say what is shown: "Clash 转换按钮".
                if (entry.kind == winlayer::ControlKind::Button)
                    entry.accessibleName += entry.text.value_or(winlayer::defaultText(entry.kind));
            }
        }
    }
    return controls;
}

}  // namespace rows
