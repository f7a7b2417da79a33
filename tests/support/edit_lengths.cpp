// Tells an end-to-end test what the edit boxes of another program's window hold without reading
// their text through the clipboard, which a box of 4 million characters would take long to copy:
// `edit_lengths TITLE` waits until the thread of the top-level window of that title handles
// messages again (it has finished a click's work, or shows a message box), then prints
// "edit LEFT TOP LENGTH" for each edit box in it: its place in the client area and the length of
// its text in UTF-16 code units. Exit code 1 without such a window, 2 when it has not answered
// within two minutes.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>

int main() {
    int count = 0;
    // The title as UTF-16 from the command line itself, as window_places.cpp takes it.
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    HWND window = count == 2 ? FindWindowW(nullptr, arguments[1]) : nullptr;
    LocalFree(arguments);
    if (!window) return 1;
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 120000, &answer)) return 2;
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
    return 0;
}
