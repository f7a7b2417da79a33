// Another program sending our windows what no user would (automation tools, a malicious or
// careless program), and printing what SendMessage answered, "answered N", or "unanswered" after
// five seconds: `forged_message settext TITLE COUNT` sends the first edit box of the top-level
// window titled TITLE a WM_SETTEXT of COUNT letters "a"; `forged_message click TITLE CAPTION`
// sends its button captioned CAPTION a BM_CLICK, which Windows carries out even where the
// window is disabled (a modal window blocks it), as automation tools do.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

int main() {
    int count = 0;
    // The title as UTF-16 from the command line itself, as window_places.cpp takes it.
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count != 4) return 2;
    const bool click = std::wcscmp(arguments[1], L"click") == 0;
    if (!click && std::wcscmp(arguments[1], L"settext") != 0) return 2;
    HWND window = FindWindowW(nullptr, arguments[2]);
    const std::wstring text =
        click ? std::wstring() : std::wstring(std::wcstoul(arguments[3], nullptr, 10), L'a');
    HWND control = !window ? nullptr
                   : click ? FindWindowExW(window, nullptr, L"Button", arguments[3])
                           : FindWindowExW(window, nullptr, L"Edit", nullptr);
    LocalFree(arguments);
    if (!control) return 1;
    DWORD_PTR answer = 0;
    const UINT message = click ? BM_CLICK : WM_SETTEXT;
    const LPARAM argument = click ? 0 : reinterpret_cast<LPARAM>(text.c_str());
    if (SendMessageTimeoutW(control, message, 0, argument, SMTO_NORMAL, 5000, &answer)) {
        std::printf("answered %lu\n", static_cast<unsigned long>(answer));
    } else {
        std::printf("unanswered\n");
    }
    return 0;
}
