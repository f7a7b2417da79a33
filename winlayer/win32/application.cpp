// The Win32 backend's toolkit: the plain Win32 API (user32, gdi32, comctl32, and oleacc for
// screen readers), W functions only.
//
// What it does itself, because Win32 leaves it to the program:
// - the message loop, nested for each modal opening, with the keys that act on a whole window
//   taken before the focused control sees them (Window::handleWindowKey);
// - the hidden owner of modal windows, a window never shown, so they get no taskbar button;
// - the scale of every pixel on a dense screen, by a whole number (winlayer/scale.h); the
//   manifest declares the program aware of the system's density, so Windows never stretches it;
// - the default GUI font, one for every window and control;
// - what screen readers are told: names, roles, labels and focus (winlayer/win32/accessible.h).
// What it leaves to Windows: the frame and title bar, push buttons and edit boxes (Space clicks a
// focused button, clipboard keys in a box), message boxes, activation after a window closes.
// What it does not do: per-monitor density changes.
#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <string>

#include "core/fatal.h"
#include "winlayer/application.h"
#include "winlayer/scale.h"
#include "winlayer/win32/handles.h"
#include "winlayer/win32/wide.h"
#include "winlayer/win32/window.h"

namespace winlayer {
namespace win32 {
namespace {

// The templates are laid out for a Chinese desktop's default GUI font: 9 points at 96 dots per
// inch, 12 pixels. The face is the desktop's own message font ("Microsoft YaHei UI" on Chinese
// Windows 7 and later, "Segoe UI" with its Chinese fallback elsewhere), but the size is 12 pixels
// times the same whole-number factor as every place: the desktop's own size follows the exact
// density, and at 125 % its 15-pixel text would overflow the 16-pixel headings and labels.
constexpr int defaultFontPixels = 12;

OwnedFont makeDefaultFont(int scale) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    font.lfHeight = -defaultFontPixels * scale;
    font.lfWidth = 0;
    return OwnedFont(CreateFontIndirectW(&font));
}

[[noreturn]] void showFatalReport(std::string_view message) {
    const std::wstring text = L"运行时出错!\n\n错误信息：" + toWide(message);
    MessageBoxW(nullptr, text.c_str(), L"错误", MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    std::exit(-1);
}

// Hands one message on, unless it is a key that the window it is aimed at takes for itself.
void dispatch(MSG& message) {
    if (message.message == WM_KEYDOWN) {
        Window* window = Window::fromHandle(GetAncestor(message.hwnd, GA_ROOT));
        if (window && window->handleWindowKey(message)) return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

Window& win32Window(winlayer::Window& window) { return static_cast<Window&>(window); }

class Toolkit final : public winlayer::Toolkit {
public:
    Toolkit() {
        core::installFatalReport(&showFatalReport);
        const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        const ScreenDc screen;
        look_.scale = scaleFactor(GetDeviceCaps(screen.dc(), LOGPIXELSY));
        font_ = makeDefaultFont(look_.scale);
        look_.font = font_.get();
        Window::registerClass(GetModuleHandleW(nullptr));
    }

    winlayer::Window* createHidden(Application& application, const WindowTemplate& from,
                                   bool owned) override {
        return Window::createHidden(application, from, owned ? hiddenOwner() : nullptr, look_);
    }

    void show(winlayer::Window& window) override {
        const HWND handle = win32Window(window).handle();
        ShowWindow(handle, SW_SHOW);
        SetForegroundWindow(handle);
    }

    int runEventLoop() override {
        MSG message{};
        while (GetMessageW(&message, nullptr, 0, 0) > 0) dispatch(message);
        return static_cast<int>(message.wParam);
    }

    void quitEventLoop(int code) override { PostQuitMessage(code); }

    void runUntilDestroyed(winlayer::Window& window) override {
        const HWND handle = win32Window(window).handle();
        MSG message{};
        while (IsWindow(handle)) {
            if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
                // The quit request belongs to the outer loops too: each nested loop hands it on.
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            dispatch(message);
        }
    }

    void showInformation(std::string_view message) override {
        MessageBoxW(nullptr, toWide(message).c_str(), L"信息：", MB_OK | MB_TASKMODAL);
    }

private:
    // Made at the first modal opening and never shown. A plain STATIC window serves: it only has
    // to exist, so no class or window procedure of ours is needed.
    HWND hiddenOwner() {
        if (!hiddenOwner_) {
            hiddenOwner_.reset(CreateWindowExW(WS_EX_TOOLWINDOW, WC_STATICW, L"", WS_POPUP, 0, 0, 0,
                                               0, nullptr, nullptr, GetModuleHandleW(nullptr),
                                               nullptr));
        }
        return hiddenOwner_.get();
    }

    Look look_;
    OwnedFont font_;
    OwnedWindow hiddenOwner_;
};

}  // namespace
}  // namespace win32

Application::Application(char*, std::initializer_list<const WindowTemplate*> templates)
    : Application(std::make_unique<win32::Toolkit>(), templates) {}

}  // namespace winlayer
