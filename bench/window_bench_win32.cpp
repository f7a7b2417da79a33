// The frontlite window in process under Wine (scripts/bench runs it on its Xvfb with openbox),
// the Windows counterpart of window_bench's first figures. Prints one "key value" line each:
//   a click on the Clash button with 10 MB in the source box, until the result box holds the
//   whole link (median of the first argument's runs, default 5), with the CPU time of it;
//   the same click's steps one by one, to tell the program's own work from the edit control's:
//   reading the source box's 10 M characters out of the control, turning them into UTF-8,
//   composing the link, turning it into UTF-16, and the result box taking it (SetWindowTextW);
//   then what a user does next with the box holding the link: giving it the focus, and Ctrl+A;
//   one repaint of the focused source box holding 1 MB (median of the second, default 9).
// The native edit control holds the text, so the repaint is what Windows' own EDIT class costs
// with a megabyte line: it measures the text up to the first visible character on each paint.
// The controls are found where the template places them, the way a click of the user finds
// them, so the program keeps measuring whatever the window layer puts there.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "bench/ordinary_link.h"
#include "frontlite/front_end_window.h"
#include "winlayer/application.h"
#include "winlayer/win32/wide.h"
#include "winlayer/win32/window.h"

namespace {

double nowMs() {
    static const double perMs = [] {
        LARGE_INTEGER frequency;
        QueryPerformanceFrequency(&frequency);
        return static_cast<double>(frequency.QuadPart) / 1e3;
    }();
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return static_cast<double>(counter.QuadPart) / perMs;
}

// The process's CPU time in ms: on a busy machine the wall-clock time is mostly a wait for a core.
double cpuMs() {
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto ms = [](FILETIME time) {
        return static_cast<double>((ULONGLONG{time.dwHighDateTime} << 32) | time.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Lets every paint and message of the last step happen, outside any timed part.
void settle() {
    const double until = nowMs() + 30;
    MSG message;
    while (nowMs() < until) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(1);
    }
}

// The control at the middle of the named entry's place; the bench's display is at 96 dots per
// inch, so template pixels are device pixels.
HWND controlNamed(HWND window, std::string_view name) {
    for (const winlayer::ControlEntry& entry : frontlite::frontEndWindow().controls) {
        if (entry.name != name) continue;
        const POINT middle{entry.place.left + entry.place.width / 2,
                           entry.place.top + entry.place.height / 2};
        return ChildWindowFromPointEx(window, middle, CWP_SKIPINVISIBLE);
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    const int clicks = argc > 1 ? std::atoi(argv[1]) : 5;
    const int repaints = argc > 2 ? std::atoi(argv[2]) : 9;
    winlayer::Application application(argv[0], {&frontlite::frontEndWindow()});
    auto* window = static_cast<winlayer::win32::Window*>(
        application.open(frontlite::frontEndWindow()));
    if (!window) {
        std::fprintf(stderr, "window_bench_win32: the window did not open\n");
        return 1;
    }
    settle();
    const auto& row = frontlite::clashRow;
    const HWND button = controlNamed(window->handle(), row.button);
    const HWND sourceBox = controlNamed(window->handle(), row.sourceBox);
    const HWND resultBox = controlNamed(window->handle(), row.resultBox);

    // The source box keeps its 10 MB; the result box is emptied before each click so that the
    // length read afterwards can only be that of the link this click composed.
    const std::string source = ordinaryLink(10u << 20);
    window->writeContent(row.sourceBox, source.c_str());
    const core::Text expected = core::composeLink(row.link, source.c_str());
    const auto expectedLength = static_cast<int>(std::strlen(expected.get()));  // ASCII only
    std::vector<double> clickMs, clickCpuMs;
    for (int i = 0; i < clicks; ++i) {
        window->writeContent(row.resultBox, nullptr);
        settle();
        const double start = nowMs(), cpuBefore = cpuMs();
        SendMessageW(button, BM_CLICK, 0, 0);
        const int length = GetWindowTextLengthW(resultBox);
        clickMs.push_back(nowMs() - start);
        clickCpuMs.push_back(cpuMs() - cpuBefore);
        if (length != expectedLength) {
            std::fprintf(stderr, "window_bench_win32: click %d left %d of %d characters\n", i,
                         length, expectedLength);
            return 1;
        }
    }
    std::printf("win_click_10mb_ms %.1f\nwin_click_10mb_cpu_ms %.1f\n", median(clickMs),
                median(clickCpuMs));

    // The click's steps, each timed alone, on the same 10 MB; the program's own are the
    // conversions and the composition, the rest is the edit control's (and, under Wine, the
    // copies Wine makes of a window text on its way between the program and the control).
    std::vector<double> readMs, utf8Ms, composeMs, utf16Ms, setMs, focusMs, selectMs;
    const auto timed = [](std::vector<double>& into, auto&& step) {
        const double start = nowMs();
        step();
        into.push_back(nowMs() - start);
    };
    for (int i = 0; i < clicks; ++i) {
        window->writeContent(row.resultBox, nullptr);
        SetFocus(button);
        settle();
        std::wstring text;
        core::Text utf8, link;
        std::wstring wide;
        timed(readMs, [&] {
            text.resize(static_cast<std::size_t>(GetWindowTextLengthW(sourceBox)) + 1);
            text.resize(static_cast<std::size_t>(
                GetWindowTextW(sourceBox, text.data(), static_cast<int>(text.size()))));
        });
        timed(utf8Ms, [&] { utf8 = winlayer::win32::toText(text); });
        timed(composeMs, [&] { link = core::composeLink(row.link, utf8.get()); });
        timed(utf16Ms, [&] { wide = winlayer::win32::toWide(link.get()); });
        timed(setMs, [&] { SetWindowTextW(resultBox, wide.c_str()); });
        settle();
        timed(focusMs, [&] { SetFocus(resultBox); });
        settle();
        timed(selectMs, [&] { SendMessageW(resultBox, EM_SETSEL, 0, -1); UpdateWindow(resultBox); });
        settle();
    }
    std::printf("win_click_read_ms %.1f\nwin_click_utf8_ms %.1f\nwin_click_compose_ms %.1f\n"
                "win_click_utf16_ms %.1f\nwin_click_set_ms %.1f\nwin_focus_10mb_ms %.1f\n"
                "win_select_all_10mb_ms %.1f\n",
                median(readMs), median(utf8Ms), median(composeMs), median(utf16Ms), median(setMs),
                median(focusMs), median(selectMs));

    // Only the source box holds text, 1 MB, and has the focus with its caret shown.
    window->writeContent(row.resultBox, nullptr);
    window->writeContent(row.sourceBox, ordinaryLink(1u << 20).c_str());
    SetFocus(sourceBox);
    settle();
    std::vector<double> repaintMs;
    for (int i = 0; i < repaints; ++i) {
        const double start = nowMs();
        RedrawWindow(sourceBox, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        repaintMs.push_back(nowMs() - start);
        settle();
    }
    std::printf("win_repaint_1mb_ms %.2f\n", median(repaintMs));
    std::fflush(stdout);
    PostMessageW(window->handle(), WM_CLOSE, 0, 0);
    settle();
    return 0;
}
