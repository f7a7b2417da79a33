// frontlite as a user who drags its window onto a monitor of 144 dots per inch sees it: once the
// window shows, Windows' message WM_DPICHANGED arrives with the new density and the rectangle
// Windows suggests there, (100, 50) to (587, 845). Wine sends it for no monitor, so the program
// sends it to itself, from a second thread, as Windows would deliver it: the end-to-end test then
// measures the window and uses its boxes at 150 %. `dpi_changed_frontlite DENSITY LEFT TOP WIDTH
// HEIGHT` sends that density and rectangle instead, e.g. the old size doubled, taller than the
// screen, as Windows suggests it when the window is dragged onto a monitor at 200 %.
#include <windows.h>

#include <cstdlib>
#include <thread>

#include "frontlite/front_end_window.h"
#include "winlayer/application.h"

int main(int count, char** argv) {
    int density = 144;
    RECT suggested{100, 50, 100 + 487, 50 + 795};
    if (count == 6) {
        density = std::atoi(argv[1]);
        suggested.left = std::atoi(argv[2]);
        suggested.top = std::atoi(argv[3]);
        suggested.right = suggested.left + std::atoi(argv[4]);
        suggested.bottom = suggested.top + std::atoi(argv[5]);
    }
    std::thread([density, suggested] {
        HWND window = nullptr;
        while (!(window = FindWindowW(nullptr, L"简易订阅转换前端")) || !IsWindowVisible(window))
            Sleep(20);
        RECT rectangle = suggested;
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(density, density),
                     reinterpret_cast<LPARAM>(&rectangle));
    }).detach();
    winlayer::Application application(argv[0], {&frontlite::frontEndWindow()});
    return application.run(frontlite::frontEndWindow());
}
