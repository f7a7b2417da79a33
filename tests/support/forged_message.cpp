// Another program sending our windows what no user would (automation tools, a malicious or
// careless program): `forged_message settext TITLE COUNT` sends the first edit box of the
// top-level window titled TITLE a WM_SETTEXT of COUNT letters "a", and prints what SendMessage
// answered, "answered N", or "unanswered" after five seconds.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>

int main() {
    int count = 0;
    // The title as UTF-16 from the command line itself, as window_places.cpp takes it.
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (count != 4 || std::wcscmp(arguments[1], L"settext") != 0) return 2;
    HWND window = FindWindowW(nullptr, arguments[2]);
    const std::wstring text(std::wcstoul(arguments[3], nullptr, 10), L'a');
    LocalFree(arguments);
    HWND box = window ? FindWindowExW(window, nullptr, L"Edit", nullptr) : nullptr;
    if (!box) return 1;
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                            SMTO_NORMAL, 5000, &answer)) {
        std::printf("answered %lu\n", static_cast<unsigned long>(answer));
    } else {
        std::printf("unanswered\n");
    }
    return 0;
}
