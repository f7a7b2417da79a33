/*
 * Builds the online window's template once, as a function static, for four headed rows taken from
 * onlineRows by index 0 to 3. The headings and the rule are statics built before the template in
 * the same call, so they exist whenever the template is read. The control list runs from the
 * bottom of the window to the top. Each row has a source edit box, a button and a result edit box,
 * each box with its caption label, and a heading label above. withRowNames and conversionClicks
 * receive the list together with onlineRows.
 */
#include "frontdual/online_window.h"

#include "frontdual/captions.h"

namespace frontdual {

using winlayer::ControlKind;

const winlayer::WindowTemplate& onlineWindow() {
    // The headings overhang both sides of the window; their blanks put the word near the middle.
    static const std::string clashHeading = spaces(36) + std::string(onlineRows[0].heading);
    static const std::string mixedHeading = spaces(36) + std::string(onlineRows[1].heading);
    static const std::string surfboardHeading = spaces(36) + std::string(onlineRows[2].heading);
    // 38 blanks rather than the 36 of the other three headings, so this word starts two blanks
    // further right in its label.
    static const std::string quanxHeading = spaces(38) + std::string(onlineRows[3].heading);
    // The separators here are 67 plain hyphens, unlike the local window's dashed rule. Four
    // 8-pixel-high labels show the rule, at tops 144, 296, 448 and 616.
    static const std::string rule(67, '-');
    // Places read {left, top, width, height}. The row between the rules at 296 and 448 sits 8
    // pixels further right than the others: edit boxes at 64 and captions at 24, against 56 and
    // 16. The rules at 296 and 616 start at -8 rather than 0.
    static const winlayer::WindowTemplate window{
        .title = "在线订阅转换模块（前端）",
        .outerWidth = 352,
        .outerHeight = 655,
        .controls = rows::withRowNames(
            {
                {.name = "标签16", .kind = ControlKind::Label, .place = {-8, 616, 352, 8}, .text = rule},
                {.name = "标签15", .kind = ControlKind::Label, .place = {0, 448, 352, 8}, .text = rule},
                {.name = "标签14", .kind = ControlKind::Label, .place = {-8, 296, 352, 8}, .text = rule},
                {.name = "标签13", .kind = ControlKind::Label, .place = {0, 144, 352, 8}, .text = rule},
                {.name = "标签10", .kind = ControlKind::Label, .place = {16, 584, 40, 32}, .text = result},
                {.name = "标签11", .kind = ControlKind::Label, .place = {16, 496, 40, 32}, .text = source},
                {.name = "编辑框7", .kind = ControlKind::EditBox, .place = {56, 592, 272, 24}, .caption = "标签10"},
                {.name = "按钮4", .kind = ControlKind::Button, .place = {136, 544, 88, 32}},
                {.name = "编辑框8", .kind = ControlKind::EditBox, .place = {56, 504, 272, 24}, .caption = "标签11"},
                {.name = "标签12", .kind = ControlKind::Label, .place = {-56, 472, 456, 24}, .text = quanxHeading},
                {.name = "标签7", .kind = ControlKind::Label, .place = {24, 416, 40, 32}, .text = result},
                {.name = "标签8", .kind = ControlKind::Label, .place = {24, 328, 40, 32}, .text = source},
                {.name = "冲2", .kind = ControlKind::EditBox, .place = {64, 424, 272, 24}, .caption = "标签7"},
                {.name = "按钮3", .kind = ControlKind::Button, .place = {144, 376, 88, 32}},
                {.name = "冲1", .kind = ControlKind::EditBox, .place = {64, 336, 272, 24}, .caption = "标签8"},
                {.name = "标签9", .kind = ControlKind::Label, .place = {-56, 304, 456, 24}, .text = surfboardHeading},
                {.name = "标签2", .kind = ControlKind::Label, .place = {16, 264, 40, 32}, .text = result},
                {.name = "标签3", .kind = ControlKind::Label, .place = {16, 176, 40, 32}, .text = source},
                {.name = "混合2", .kind = ControlKind::EditBox, .place = {56, 272, 272, 24}, .caption = "标签2"},
                {.name = "按钮2", .kind = ControlKind::Button, .place = {136, 224, 88, 32}},
                {.name = "混合1", .kind = ControlKind::EditBox, .place = {56, 184, 272, 24}, .caption = "标签3"},
                {.name = "标签6", .kind = ControlKind::Label, .place = {-56, 152, 456, 24}, .text = mixedHeading},
                {.name = "标签5", .kind = ControlKind::Label, .place = {16, 112, 40, 32}, .text = result},
                {.name = "标签4", .kind = ControlKind::Label, .place = {16, 24, 40, 32}, .text = source},
                {.name = "编辑框2", .kind = ControlKind::EditBox, .place = {56, 120, 272, 24}, .caption = "标签5"},
                {.name = "按钮1", .kind = ControlKind::Button, .place = {136, 72, 88, 32}},
                {.name = "编辑框1", .kind = ControlKind::EditBox, .place = {56, 32, 272, 24}, .caption = "标签4"},
                {.name = "标签1", .kind = ControlKind::Label, .place = {-56, 8, 456, 24}, .text = clashHeading},
            },
            onlineRows),
        .clicks = rows::conversionClicks(onlineRows),
    };
    // Every opening of this window from the mode window uses this one template.
    return window;
}

}  // namespace frontdual
