// A bare Win32 window with the controls of frontlite's window (4 edit boxes, 2 buttons, 4 labels)
// at about the same places, in the same 325 x 530 outer size, and nothing else: no window layer,
// no picture, no templates. scripts/bench times its start-up and memory under Wine as the floor
// the two Windows programs are held to. It uses the font the programs use (SimSun at 12 pixels,
// asked for by name) and carries their manifest, so both load the same common controls and the
// same Chinese font; without them it would start faster for reasons no program could share.
// Esc closes it, as it closes the programs, so that the same key ends every measured run.
#include <windows.h>
#include <commctrl.h>

namespace {

constexpr wchar_t className[] = L"BaselineWindow";

HFONT font = nullptr;
HWND terms = nullptr;

LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CTLCOLORSTATIC:
        // The terms are red, as frontlite's are; the other labels keep the system's colour.
        if (reinterpret_cast<HWND>(lParam) == terms) {
            SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 0, 0));
            SetBkColor(reinterpret_cast<HDC>(wParam), GetSysColor(COLOR_BTNFACE));
            return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
        }
        break;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

HWND place(HWND parent, DWORD extended, const wchar_t* kind, const wchar_t* text, DWORD style,
           int left, int top, int width, int height) {
    const HWND control = CreateWindowExW(extended, kind, text, WS_CHILD | WS_VISIBLE | style, left,
                                         top, width, height, parent, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
    SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    return control;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
    const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    metrics.lfMessageFont.lfHeight = -12;
    metrics.lfMessageFont.lfWidth = 0;
    lstrcpyW(metrics.lfMessageFont.lfFaceName, L"SimSun");
    metrics.lfMessageFont.lfCharSet = GB2312_CHARSET;
    font = CreateFontIndirectW(&metrics.lfMessageFont);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);

    const int width = 325, height = 530;
    const HWND window = CreateWindowExW(
        0, className, L"baseline window",
        WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN,
        (GetSystemMetrics(SM_CXSCREEN) - width) / 2, (GetSystemMetrics(SM_CYSCREEN) - height) / 2,
        width, height, nullptr, nullptr, instance, nullptr);

    // Chinese text of about the same length as frontlite's terms, so the fallback font is loaded
    // here too: without it, start-up is that much shorter.
    terms = place(window, 0, WC_STATICW,
                  L"使用说明\r\n1.把订阅链接粘贴到上面的框里\r\n2.按下转换按钮\r\n"
                  L"3.从下面的框里复制转换后的链接\r\n4.这个窗口只用来比较启动时间和内存\r\n"
                  L"5.它不组成任何链接，也不联网\r\n6.关闭窗口后框里的内容就没了",
                  SS_LEFT, 8, 328, 304, 168);
    place(window, 0, WC_STATICW, L"Clash", SS_LEFT, 136, 8, 32, 16);
    place(window, 0, WC_STATICW,
          L"- - - - - - - - - - - - - - - - - - - - - - - - - - - - - -", SS_LEFT, 0, 168, 320,
          16);
    place(window, 0, WC_STATICW, L"Base64", SS_LEFT, 136, 176, 120, 16);
    const DWORD edit = WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;
    const HWND firstBox = place(window, WS_EX_CLIENTEDGE, WC_EDITW, L"", edit, 8, 24, 304, 32);
    place(window, 0, WC_BUTTONW, L"Clash转换", WS_TABSTOP | BS_PUSHBUTTON, 96, 72, 120, 40);
    place(window, WS_EX_CLIENTEDGE, WC_EDITW, L"", edit, 8, 128, 304, 32);
    place(window, WS_EX_CLIENTEDGE, WC_EDITW, L"", edit, 8, 192, 304, 32);
    place(window, 0, WC_BUTTONW, L"Base64转换", WS_TABSTOP | BS_PUSHBUTTON, 104, 232, 120, 40);
    place(window, WS_EX_CLIENTEDGE, WC_EDITW, L"", edit, 8, 280, 304, 32);

    ShowWindow(window, show);
    SetFocus(firstBox);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Esc reaches the focused edit box, not the window; it closes the window wherever it is.
        if (message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
            PostMessageW(window, WM_CLOSE, 0, 0);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DeleteObject(font);
    return static_cast<int>(message.wParam);
}
