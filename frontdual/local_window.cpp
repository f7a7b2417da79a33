/*
 * Builds the local window's template on the first call and returns that same object on every later
 * call. The rule and the headings are statics built just before it in the same call, so they exist
 * whenever the template is read. The rule comes to 641 characters: 318 "- " pairs and five single
 * hyphens. rows::withRowNames and rows::conversionClicks join the control list and the click
 * handlers to localRows.
 */
#include "frontdual/local_window.h"

#include "frontdual/captions.h"

namespace frontdual {

using winlayer::ControlKind;

const winlayer::WindowTemplate& localWindow() {
    // A dashed rule in which four places show two hyphens side by side. The label is 8 pixels
    // high and narrower than the window, so only the middle band of its start shows.
    static const std::string rule = dashes(83) + "-" + dashes(71) + "-" + dashes(71) + "-" +
                                    dashes(82) + "-" + dashes(11) + "-";
    // Eighteen blanks, the row's heading from localRows, then 转换. For row 0, whose heading is
    // "Clash", that gives 18 blanks followed by "Clash转换".
    static const std::string clashHeading = spaces(18) + std::string(localRows[0].heading) + "转换";
    static const std::string base64Heading = spaces(18) + std::string(localRows[1].heading) + "转换";
    // Controls are listed from the bottom of the window up. Each edit box names its caption label,
    // so 编辑框4 is captioned by 标签7 and 编辑框1 by 标签4.
    static const winlayer::WindowTemplate window{
        .title = "本地订阅转换模块（前端）",
        .outerWidth = 322,
        .outerHeight = 346,
        .background = winlayer::Rgb{255, 255, 255},
        .controls = rows::withRowNames(
            {
                {.name = "标签7", .kind = ControlKind::Label, .place = {0, 280, 40, 32}, .text = result},
                {.name = "标签6", .kind = ControlKind::Label, .place = {0, 192, 40, 32}, .text = source},
                {.name = "标签5", .kind = ControlKind::Label, .place = {0, 112, 40, 32}, .text = result},
                {.name = "标签4", .kind = ControlKind::Label, .place = {0, 24, 40, 32}, .text = source},
                {.name = "标签3", .kind = ControlKind::Label, .place = {32, 176, 264, 16}, .text = base64Heading},
                {.name = "标签2", .kind = ControlKind::Label, .place = {32, 0, 376, 32}, .text = clashHeading},
                {.name = "标签1", .kind = ControlKind::Label, .place = {0, 160, 336, 8}, .text = rule},
                {.name = "编辑框4", .kind = ControlKind::EditBox, .place = {40, 288, 272, 24}, .caption = "标签7"},
                {.name = "按钮2", .kind = ControlKind::Button, .place = {120, 240, 88, 32}},
                {.name = "编辑框3", .kind = ControlKind::EditBox, .place = {40, 200, 272, 24}, .caption = "标签6"},
                {.name = "编辑框2", .kind = ControlKind::EditBox, .place = {40, 120, 272, 24}, .caption = "标签5"},
                {.name = "按钮1", .kind = ControlKind::Button, .place = {120, 72, 88, 32}},
                {.name = "编辑框1", .kind = ControlKind::EditBox, .place = {40, 32, 272, 24}, .caption = "标签4"},
            },
            localRows),
        .clicks = rows::conversionClicks(localRows),
    };
    // Every caller, including the mode window's openModal, gets this one object.
    return window;
}

}  // namespace frontdual
