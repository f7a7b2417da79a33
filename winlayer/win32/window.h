// A live window on Win32: one top-level window of the class "FrontendWindow", with a fixed single
// frame (caption, system menu and minimise; maximise shown disabled), opened where
// winlayer/placement.h says on the primary monitor, at that monitor's own density: its template's
// outer size at its scale, or larger by what a taller or wider frame takes (AdjustWindowRectEx), so
// that every control lies inside the client area. Moved to a monitor of another density, it is laid
// out again at that density, by the same rule, inside that monitor's free part. Push buttons and
// edit boxes are the system's own BUTTON and EDIT controls. Labels of both kinds are no windows at
// all: the window draws them over its background and picture, last stored first, so the first
// stored lies on top and a transparent label shows the picture between its letters. Drawn by the
// window they lie beneath every native control; no template places a label over a box or a button,
// so nothing is hidden by that. A screen reader finds them as static texts of the window
// (winlayer/win32/accessible.h).
//
// The keys that act on the whole window (winlayer/window_keys.h) are taken by handleWindowKey
// before the focused control sees them, as IsDialogMessage would, but Tab and Shift+Tab move in
// the order of the focus cycle (winlayer/focus_cycle.h) rather than the order of the controls on
// the screen.
//
// The C++ object lives exactly as long as its window handle: it is deleted when the window
// receives its last message, WM_NCDESTROY, so closing a window in any way also frees it; a
// window whose creation fails half-way is deleted by createHidden alone. Every close request goes
// to the layer's rule (winlayer/window.h), which destroys the window through a posted message,
// never inside the message that asked; an edit box's context menu is a nested loop of the
// window's own.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

#include "winlayer/win32/handles.h"
#include "winlayer/scale.h"
#include "winlayer/window.h"

namespace winlayer::win32 {

// What every window of the program shares: set once by the toolkit, when it starts.
struct Look {
    Scale desktop;  // the primary monitor's, before a window is fitted to it
    OwnedFont (*font)(Scale scale) = nullptr;  // the default GUI font at a scale
};

class Window final : public winlayer::Window {
public:
    static void registerClass(HINSTANCE instance);
    // Our window behind a handle, or null for any other window (a message box, a control).
    static Window* fromHandle(HWND handle);

    // The window and its controls, hidden, focus waiting on the first control of the cycle. An
    // owned window is owned by `owner` and has no taskbar button. Null when Win32 refuses it.
    static Window* createHidden(Application& application, const WindowTemplate& from, HWND owner,
                                const Look& look);

    HWND handle() const { return window_.get(); }

    core::Text readContent(std::string_view box) const override;
    void writeContent(std::string_view box, const char* text) override;

    bool takesInput() const override;

    // True when `message`, a key pressed in this window or one of its controls, was the window's
    // own: it must then not reach the control.
    bool handleWindowKey(const MSG& message);

protected:
    void hideAndEndOwnLoops() override;
    void destroyNatively() override;
    void enableInput(bool takes) override;
    bool isActive() const override;
    std::string_view focusedControl() const override;
    void focusControl(std::string_view name) override;

private:
    struct Control {
        const ControlEntry* entry;
        RECT place;            // in device pixels
        HWND handle;           // null for labels, which the window draws itself
        std::wstring text;     // labels: what is drawn
        const ClickBinding* click;
    };

    Window(Application& application, const WindowTemplate& from, HWND owner, const Look& look);
    ~Window() override;

    static LRESULT CALLBACK procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);

    void createControls();
    // Every place, the font and the picture at `scale`, the window's outer rectangle `outer`.
    void layOut(Scale scale, const RECT& outer);
    HWND control(std::string_view name) const;
    const Control* find(HWND handle) const;
    void onPaint();
    void drawLabel(HDC dc, const Control& label) const;
    LRESULT onGetObject(WPARAM wParam, LPARAM lParam);
    // The system's colours changed (a contrast theme chosen): the window and its controls are
    // drawn again in the new ones.
    void onColoursChanged();
    void onClicked(HWND button);
    void moveFocus(bool backward);
    // One tile of the template's picture at the window's scale, or none.
    void makeTile();

    const Look& look_;
    Scale scale_;
    OwnedFont font_;
    COLORREF background_;
    OwnedBitmap picture_;  // one tile, already blended with the background and scaled
    SIZE pictureSize_{};
    OwnedWindow window_;
    // Set once CreateWindowExW has succeeded: from then on the window's last message deletes this
    // object; before, a creation that fails leaves it to createHidden.
    bool ownedByHandle_ = false;
    std::vector<Control> controls_;  // in stored order
    std::wstring notice_;  // what a reader is told of the last link made, "Clash 转换后：已生成链接"
};

}  // namespace winlayer::win32
