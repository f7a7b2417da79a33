#include "rows/conversion_rows.h"

#include <string>
#include <utility>

#include "winlayer/window.h"

namespace rows {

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
    for (const HeadedRow& headed : rows) {
        const std::string heading(headed.heading);
        const std::pair<std::string_view, std::string> names[] = {
            {headed.row.sourceBox, heading + " " + std::string(sourceCaption)},
            {headed.row.button, heading + " 转换"},
            {headed.row.resultBox, heading + " " + std::string(resultCaption)},
        };
        for (winlayer::ControlEntry& entry : controls) {
            for (const auto& [control, name] : names) {
                if (entry.name != control) continue;
                // A button's name starts with its caption ("按钮 Clash 转换"), so that a user of
                // speech input can say what the button shows.
                entry.accessibleName =
                    entry.kind == winlayer::ControlKind::Button
                        ? std::string(entry.text.value_or(winlayer::defaultText(entry.kind))) +
                              " " + name
                        : name;
            }
        }
    }
    return controls;
}

}  // namespace rows
