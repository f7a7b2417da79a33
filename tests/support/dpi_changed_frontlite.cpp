// frontlite as a user who drags its window onto a monitor of 144 dots per inch sees it: once the
// window shows, Windows' message WM_DPICHANGED arrives with the new density and the rectangle
// Windows suggests there, (100, 50) to (587, 845). Wine sends it for no monitor, so the program
// sends it to itself, from a second thread, as Windows would deliver it: the end-to-end test then
// measures the window and uses its boxes at 150 %.
#include <windows.h>

#include <thread>

#include "frontlite/front_end_window.h"
#include "winlayer/application.h"

int main(int, char** argv) {
    std::thread([] {
        HWND window = nullptr;
        while (!(window = FindWindowW(nullptr, L"简易订阅转换前端")) || !IsWindowVisible(window))
            Sleep(20);
        RECT suggested{100, 50, 100 + 487, 50 + 795};
        SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(144, 144),
                     reinterpret_cast<LPARAM>(&suggested));
    }).detach();
    winlayer::Application application(argv[0], {&frontlite::frontEndWindow()});
    return application.run(frontlite::frontEndWindow());
}
