// The Win32 backend's toolkit: the plain Win32 API (user32, gdi32, comctl32, and oleacc for
// screen readers, loaded when a reader first asks), W functions only.
//
// What it does itself, because Win32 leaves it to the program:
// - the message loop, nested for each modal opening, with the keys that act on a whole window
//   taken before the focused control sees them (Window::handleWindowKey);
// - the owner of each modal window: the window it blocks, so that it gets no taskbar button, the
//   owner's taskbar button and a click on the owner bring it forward (GetLastActivePopup), and
//   the owner, enabled again before the modal window goes, takes the activation back; a hidden
//   window of its own where no window of the program is active;
// - the information box owned by the active window, enabled again by the box itself before the
//   box goes, so that Windows hands the activation back to it and not to another program;
// - the scale of every pixel by the screen's density (winlayer/scale.h), per monitor: the
//   manifest declares the program aware of each monitor's density (PerMonitorV2), so Windows
//   never stretches it, and a window moved to a monitor of another density is laid out again
//   (Window, WM_DPICHANGED);
// - the default GUI font of a Chinese desktop (SimSun), one for every window and control;
// - what screen readers are told: names, roles, labels, focus and the news of a made link
//   (winlayer/win32/accessible.h);
// - a paste: the clipboard's text up to its first line end, checked to have been taken whole;
// - a text dropped on an edit box, taken as a paste (OLE drag and drop);
// - libraries loaded from the system folder only, never from the program's own;
// - memory running out: each window procedure ends the program through the run-time report,
//   naming the size of the request that failed (failed_request.h).
// What it leaves to Windows: the frame and title bar, push buttons and edit boxes (Space clicks a
// focused button, copying and the clipboard keys in a box), message boxes, activation after a
// window closes (to its owner, which takes input again by then).
// What it does not do: a change of the desktop's own density setting while the program runs
// (read once, at start; a window moved to a monitor of another density is followed), dark mode,
// or UI Automation of its own (Windows derives it from the MSAA answers).
#include <windows.h>

#include <commctrl.h>
#include <ole2.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/fatal.h"
#include "winlayer/application.h"
#include "winlayer/command_line.h"
#include "winlayer/scale.h"
#include "winlayer/win32/handles.h"
#include "winlayer/win32/wide.h"
#include "winlayer/win32/window.h"

namespace winlayer {
namespace win32 {
namespace {

// The templates are laid out for the default GUI font of a Chinese desktop: SimSun (宋体) at 9
// points at 96 dots per inch, 12 pixels, whose Latin letters and blanks are half as wide as a
// Chinese character. The headings are moved to the middle with leading blanks and the rules are
// runs of "- " counted in those half widths, so a proportional face such as the desktop's message
// font ("Microsoft YaHei UI") leaves a heading at a third of the window and a rule at two thirds.
// SimSun is asked for by name; where it is missing (a Windows without Chinese fonts) NSimSun, the
// same letters, and then the message font stand in. The size is the layer's (defaultFontPixels)
// times the window's scale, as every place of it, so the text fits its controls at every density.
constexpr const wchar_t* halfWidthFaces[] = {L"SimSun", L"NSimSun"};

// Whether Windows has a font family of that name. The font mapper would otherwise hand any other
// face for a name it does not know, without a word.
bool fontInstalled(const wchar_t* face) {
    LOGFONTW wanted{};
    wanted.lfCharSet = DEFAULT_CHARSET;
    wcsncpy_s(wanted.lfFaceName, face, _TRUNCATE);
    bool found = false;
    const ScreenDc screen;
    EnumFontFamiliesExW(
        screen.dc(), &wanted,
        [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) {
            *reinterpret_cast<bool*>(found) = true;
            return 0;
        },
        reinterpret_cast<LPARAM>(&found), 0);
    return found;
}

OwnedFont makeDefaultFont(Scale scale) {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0);
    LOGFONTW font = metrics.lfMessageFont;
    for (const wchar_t* face : halfWidthFaces) {
        if (!fontInstalled(face)) continue;
        wcsncpy_s(font.lfFaceName, face, _TRUNCATE);
        font.lfCharSet = GB2312_CHARSET;
        break;
    }
    font.lfHeight = -scale.size(defaultFontPixels);
    font.lfWidth = 0;
    return OwnedFont(CreateFontIndirectW(&font));
}

// From now on every library loaded by name, by this program or by a library it loads, comes from
// the system folder, never from the program's own folder: a program unpacked from a download
// lies in Downloads, where a planted DLL of a system library's name would otherwise run inside
// it. Windows 7 without the update that brought the call goes without; the program's own loads
// name the system folder themselves.
void loadLibrariesFromSystemFolderOnly() {
    using SetDirectories = BOOL(WINAPI*)(DWORD);
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    const auto setDirectories = reinterpret_cast<SetDirectories>(reinterpret_cast<void (*)()>(
        GetProcAddress(kernel32, "SetDefaultDllDirectories")));
    if (setDirectories) setDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
}

[[noreturn]] void showFatalReport(std::string_view message) {
    const std::wstring text = toWide(core::fatalReportIntroduction) + toWide(message);
    MessageBoxW(nullptr, text.c_str(), toWide(core::fatalReportCaption).c_str(),
                MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    std::exit(-1);
}

// Waits for the next message; false when it is the quit request. GetMessageW's -1 is a failure to
// get one, not a quit: under Wine a WM_SETTEXT of millions of characters sent by another program
// made it fail, and a loop that took that for a quit ended the program with whatever exit code
// the message before had left in wParam. It is asked again, after a moment, so that a failure
// that lasted would not keep a core busy.
bool nextMessage(MSG& message) {
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got != -1) return got != 0;
        Sleep(10);
    }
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
        loadLibrariesFromSystemFolderOnly();
        core::installFatalReport(&showFatalReport);
        // For the edit boxes' drop targets (RegisterDragDrop).
        OleInitialize(nullptr);
        const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&controls);
        const ScreenDc screen;
        // The primary monitor's density; each window asks for its own once it moves.
        look_.desktop = Scale::forDensity(GetDeviceCaps(screen.dc(), LOGPIXELSY));
        look_.font = &makeDefaultFont;
        Window::registerClass(GetModuleHandleW(nullptr));
    }

    winlayer::Window* createHidden(Application& application, const WindowTemplate& from,
                                   bool owned) override {
        if (!owned) return Window::createHidden(application, from, nullptr, look_);
        const HWND blocked = activeWindow();
        return Window::createHidden(application, from, blocked ? blocked : hiddenOwner(), look_);
    }

    void show(winlayer::Window& window) override {
        const HWND handle = win32Window(window).handle();
        ShowWindow(handle, SW_SHOW);
        SetForegroundWindow(handle);
    }

    int runEventLoop() override {
        MSG message{};
        while (nextMessage(message)) dispatch(message);
        return static_cast<int>(message.wParam);
    }

    void quitEventLoop(int code) override { PostQuitMessage(code); }

    void runUntilDestroyed(winlayer::Window& window) override {
        const HWND handle = win32Window(window).handle();
        MSG message{};
        while (IsWindow(handle)) {
            if (!nextMessage(message)) {
                // The quit request belongs to the outer loops too: each nested loop hands it on.
                PostQuitMessage(static_cast<int>(message.wParam));
                return;
            }
            dispatch(message);
        }
    }

    void showInformation(std::string_view message) override {
        // The layer has blocked every window of the program. The active one takes input again
        // here for a moment, so that the box, owned by it, disables it and enables it again
        // before the box goes: Windows then hands the activation back to it. Without an owner
        // (at the greeting, no window is shown yet) the box blocks the program's windows itself.
        const HWND active = activeWindow();
        if (active) EnableWindow(active, TRUE);
        MessageBoxW(active, toWide(message).c_str(), L"信息：", MB_OK | MB_TASKMODAL);
    }

private:
    // The program's window that is active and shown, or null when another program's is active.
    static HWND activeWindow() {
        const HWND active = GetActiveWindow();
        return Window::fromHandle(active) && IsWindowVisible(active) ? active : nullptr;
    }

    // Made at the first modal opening without an active window and never shown. A plain STATIC
    // window serves: it only has to exist, so no class or window procedure of ours is needed.
    HWND hiddenOwner() {
        if (!hiddenOwner_) {
            hiddenOwner_.reset(CreateWindowExW(WS_EX_TOOLWINDOW, WC_STATICW, L"", WS_POPUP, 0, 0, 0,
                                               0, nullptr, nullptr, GetModuleHandleW(nullptr),
                                               nullptr));
        }
        return hiddenOwner_.get();
    }

    Look look_;
    OwnedWindow hiddenOwner_;
};

}  // namespace
}  // namespace win32

std::unique_ptr<Toolkit> platformToolkit(char*) { return std::make_unique<win32::Toolkit>(); }

// A Windows program started from cmd.exe or PowerShell without a redirection has no standard
// output at all; it writes to the console of that shell instead (after the shell's next prompt,
// as it does not wait for a window program).
std::FILE* answerStream(std::FILE* out) {
    if (out == stdout && !GetStdHandle(STD_OUTPUT_HANDLE) &&
        AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (std::FILE* console = std::freopen("CONOUT$", "w", stdout)) return console;
    }
    return out;
}

}  // namespace winlayer
