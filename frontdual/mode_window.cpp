/*
 * Builds the start window's template. It greets the user once the window is created, and each of
 * its two buttons announces the choice and then opens the local or the online window modally.
 */
#include "frontdual/mode_window.h"

#include "frontdual/local_window.h"
#include "frontdual/online_window.h"
#include "winlayer/application.h"

namespace frontdual {

using winlayer::ControlKind;
using winlayer::Window;

const winlayer::WindowTemplate& modeWindow() {
    // Built on the first call; every later call returns the same template.
    static const winlayer::WindowTemplate window{
        .title = "订阅转换V1.0",
        .outerWidth = 260,
        .outerHeight = 204,
        .controls =
            {
                {.name = "按钮2", .kind = ControlKind::Button, .place = {8, 104, 240, 64},
                 .text = "在线订阅转换"},
                {.name = "按钮1", .kind = ControlKind::Button, .place = {8, 24, 240, 64},
                 .text = "本地订阅转换"},
            },
        // The window is still hidden here, so the greeting stands alone on the screen.
        .created = [](Window& mode) { mode.application().showInformation("请选择转换方式"); },
        .clicks =
            {
                {"按钮1",
                 [](Window& mode) {
                     // The information box comes before openModal, so the choice is announced
                     // before the conversion window appears.
                     mode.application().showInformation("您当前选择的是本地订阅转换");
                     mode.application().openModal(localWindow());
                 }},
                {"按钮2",
                 [](Window& mode) {
                     mode.application().showInformation("您当前选择的是在线订阅转换");
                     mode.application().openModal(onlineWindow());
                 }},
            },
    };
    return window;
}

}  // namespace frontdual
