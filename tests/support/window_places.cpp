// Tells an end-to-end test where Windows has put a window of another program, as Win32 itself
// sees it: `window_places TITLE` prints "outer LEFT TOP WIDTH HEIGHT" and "client LEFT TOP WIDTH
// HEIGHT" in screen pixels for the visible top-level window of that title, "focus 1" when the
// keyboard focus of the window's thread is in it (else "focus 0"), "foreground 1" when it is
// Windows' foreground window (else "foreground 0"), "active 1" when it is its thread's active
// window (else "active 0"), "handle H" its handle and "popup H" the handle of the window that its
// taskbar button or a click on it brings forward (GetLastActivePopup: itself, or the window it
// owns that was active last), then "text " and, for a message box, its message in UTF-8; or
// nothing and exit code 1. `window_places --monitor` prints "monitor LEFT TOP WIDTH HEIGHT", the
// primary monitor as Win32 knows it. `window_places --serve` answers one question a line (a
// title, or --monitor) from its standard input, each answer ended by a line "window_places: end"
// ("none" before it where the other form exits with 1): a suite that asks thousands of times
// starts Wine once.
// `window_places --edits TITLE` tells what the edit boxes of that window hold without reading
// their text through the clipboard, which a box of 4 million characters would take long to copy:
// it waits until the window's thread handles messages again (it has finished a click's work, or
// shows a message box), then prints "edit LEFT TOP LENGTH" for each edit box in it: its place in
// the client area and the length of its text in UTF-16 code units; nothing and exit code 1
// without such a window or when it has not answered within two minutes.
// The X window that Wine shows is the outer rectangle; where the client area begins inside it is
// the frame's business, which differs between Wine's and Windows' themes, so the tests ask. And
// the window manager makes a window active a moment before Wine has given the focus to a control
// in it: keys typed in between are lost, so the tests wait for the focus too.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

namespace {

// Prints what the window titled `title` (or, for "--monitor", the primary monitor) is like;
// false where there is no such window or monitor, and nothing printed.
bool describe(const wchar_t* title) {
    if (lstrcmpW(title, L"--monitor") == 0) {
        MONITORINFO info{};
        info.cbSize = sizeof(info);
        if (!GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info))
            return false;
        const RECT& area = info.rcMonitor;
        std::printf("monitor %ld %ld %ld %ld\n", area.left, area.top, area.right - area.left,
                    area.bottom - area.top);
        return true;
    }
    HWND window = FindWindowW(nullptr, title);
    if (!window || !IsWindowVisible(window)) return false;
    RECT outer;
    RECT client;
    GetWindowRect(window, &outer);
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    GUITHREADINFO thread{};
    thread.cbSize = sizeof(thread);
    GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &thread);
    const bool focused =
        thread.hwndFocus && (thread.hwndFocus == window || IsChild(window, thread.hwndFocus));
    std::printf("outer %ld %ld %ld %ld\nclient %ld %ld %ld %ld\nfocus %d\nforeground %d\n",
                outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top, origin.x,
                origin.y, client.right, client.bottom, focused ? 1 : 0,
                GetForegroundWindow() == window ? 1 : 0);
    const auto number = [](HWND handle) {
        return static_cast<unsigned long long>(reinterpret_cast<UINT_PTR>(handle));
    };
    std::printf("active %d\nhandle %llu\npopup %llu\n", thread.hwndActive == window ? 1 : 0,
                number(window), number(GetLastActivePopup(window)));
    // A message box's text is its static control 0xFFFF, in Windows as in Wine.
    wchar_t message[512] = {};
    GetDlgItemTextW(window, 0xFFFF, message, 512);
    char utf8[2048] = {};
    WideCharToMultiByte(CP_UTF8, 0, message, -1, utf8, sizeof(utf8), nullptr, nullptr);
    std::printf("text %s\n", utf8);
    return true;
}

// Prints the place and length of each edit box of the window titled `title`, once its thread
// answers; false where there is no such window or it does not answer within two minutes.
bool describeEdits(const wchar_t* title) {
    HWND window = FindWindowW(nullptr, title);
    if (!window) return false;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &answer)) return false;
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t kind[16] = {};
        GetClassNameW(child, kind, 16);
        if (_wcsicmp(kind, L"Edit") != 0) continue;
        RECT place;
        GetWindowRect(child, &place);
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&place), 2);
        // Asked of the control itself: GetWindowTextLength of another process's window answers
        // with the text Windows keeps for its caption, which an edit box's text is not.
        DWORD_PTR length = 0;
        SendMessageTimeoutW(child, WM_GETTEXTLENGTH, 0, 0, SMTO_NORMAL, 120000, &length);
        std::printf("edit %ld %ld %lu\n", place.left, place.top,
                    static_cast<unsigned long>(length));
    }
    return true;
}

// Answers the questions of standard input, a line each in UTF-8, until it ends.
int serve() {
    char line[4096];
    while (std::fgets(line, sizeof(line), stdin)) {
        line[std::strcspn(line, "\r\n")] = '\0';
        wchar_t question[4096] = {};
        MultiByteToWideChar(CP_UTF8, 0, line, -1, question, 4096);
        const wchar_t edits[] = L"--edits ";
        const bool answered = wcsncmp(question, edits, wcslen(edits)) == 0
                                  ? describeEdits(question + wcslen(edits))
                                  : describe(question);
        if (!answered) std::printf("none\n");
        std::printf("window_places: end\n");
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace

int main() {
    int count = 0;
    // The title as UTF-16 from the command line itself: main's argv holds it in the ANSI code
    // page, which has no "订阅".
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count == 2 && lstrcmpW(arguments[1], L"--serve") == 0) {
        LocalFree(arguments);
        return serve();
    }
    const bool found = count == 3 && lstrcmpW(arguments[1], L"--edits") == 0
                           ? describeEdits(arguments[2])
                           : count == 2 && describe(arguments[1]);
    LocalFree(arguments);
    return found ? 0 : 1;
}
