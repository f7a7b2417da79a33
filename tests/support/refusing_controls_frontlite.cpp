// frontlite among controls that fail as Windows' own can, for the end-to-end tests
// (windows_desktop_e2e.py), chosen by REFUSING_CONTROLS:
//   create  every edit box fails to be created, as when the desktop heap or the handles of the
//           session are exhausted;
//   text    an edit box refuses a text that holds "refused", written or pasted, as it refuses
//           one it has no room for: WM_SETTEXT or EM_REPLACESEL fails and the box tells its
//           window EN_ERRSPACE, keeping its old text.
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "frontlite/front_end_window.h"
#include "winlayer/application.h"

namespace {

bool isEditBox(HWND window) {
    wchar_t name[16]{};
    GetClassNameW(window, name, 16);
    return _wcsicmp(name, L"Edit") == 0;
}

LRESULT CALLBACK refusingText(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                              DWORD_PTR) {
    if ((message == WM_SETTEXT || message == EM_REPLACESEL) && lParam &&
        std::wcsstr(reinterpret_cast<const wchar_t*>(lParam), L"refused")) {
        SendMessageW(GetParent(edit), WM_COMMAND,
                     MAKEWPARAM(GetDlgCtrlID(edit), EN_ERRSPACE), reinterpret_cast<LPARAM>(edit));
        return FALSE;
    }
    return DefSubclassProc(edit, message, wParam, lParam);
}

const char* mode = "";

LRESULT CALLBACK onWindow(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const auto window = reinterpret_cast<HWND>(wParam);
        if (isEditBox(window)) {
            if (std::strcmp(mode, "create") == 0) return 1;  // refused
            if (std::strcmp(mode, "text") == 0)
                SetWindowSubclass(window, &refusingText, 0, 0);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

int main(int, char** argv) {
    if (const char* chosen = std::getenv("REFUSING_CONTROLS")) mode = chosen;
    SetWindowsHookExW(WH_CBT, &onWindow, nullptr, GetCurrentThreadId());
    winlayer::Application application(argv[0], {&frontlite::frontEndWindow()});
    return application.run(frontlite::frontEndWindow());
}
