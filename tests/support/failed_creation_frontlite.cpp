// frontlite whose window Windows fails to create after the window procedure has seen WM_NCCREATE,
// as it does when memory runs out half-way: a CBT hook puts a procedure in front of the window's
// own as the window is being created (as MFC subclasses its windows), and that procedure refuses
// WM_CREATE, so CreateWindowExW sends WM_DESTROY and WM_NCDESTROY and returns null. The program
// must then end through the run-time error report for a start window that could not be opened.
// Freed memory is overwritten here, so that an object used or deleted after it was freed fails
// at once rather than by chance.
#include <windows.h>

#include <malloc.h>

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <new>

#include "frontlite/front_end_window.h"
#include "winlayer/application.h"

void operator delete(void* block) noexcept {
    if (!block) return;
    std::memset(block, 0xDD, _msize(block));
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept { ::operator delete(block); }

namespace {

WNDPROC windowProcedure = nullptr;

LRESULT CALLBACK refusingCreation(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) return -1;
    return CallWindowProcW(windowProcedure, window, message, wParam, lParam);
}

LRESULT CALLBACK onCreation(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        const auto window = reinterpret_cast<HWND>(wParam);
        wchar_t name[32] = {};
        GetClassNameW(window, name, 32);
        if (std::wcscmp(name, L"FrontendWindow") == 0) {
            windowProcedure = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&refusingCreation)));
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

int main(int, char** argv) {
    SetWindowsHookExW(WH_CBT, &onCreation, nullptr, GetCurrentThreadId());
    winlayer::Application application(argv[0], {&frontlite::frontEndWindow()});
    return application.run(frontlite::frontEndWindow());
}
