#include "winlayer/win32/window.h"

#include <commctrl.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <optional>

#include "winlayer/application.h"
#include "winlayer/focus_cycle.h"
#include "winlayer/picture.h"
#include "winlayer/win32/accessible.h"
#include "winlayer/win32/wide.h"

namespace winlayer::win32 {
namespace {

constexpr wchar_t className[] = L"FrontendWindow";

// A fixed single frame: no WS_THICKFRAME, so it cannot be dragged to another size, and no
// WS_MAXIMIZEBOX, so Windows shows maximise disabled beside minimise. The controls are not drawn
// over when the window paints.
constexpr DWORD frameStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;

// Far more than the 32767 characters an edit box takes by default, so that a 10 MB subscription
// link pasted into a box survives a click whole.
constexpr WPARAM editBoxLimit = 0x7FFFFFFE;

COLORREF toColorRef(Rgb rgb) { return RGB(rgb.red, rgb.green, rgb.blue); }

std::uint8_t blend(std::uint32_t pixel, int shift, COLORREF under, int underShift, unsigned alpha) {
    const unsigned over = (pixel >> shift) & 0xFF;
    const unsigned back = (under >> underShift) & 0xFF;
    return static_cast<std::uint8_t>((over * alpha + back * (255 - alpha) + 127) / 255);
}

// One tile of the picture as a 32-bit bitmap, enlarged by the scale factor pixel by pixel (a
// drawing made for 96 dots per inch stays sharp at 200 %), with each partly transparent pixel
// blended with the window's background colour by its opacity.
OwnedBitmap makeTile(const Picture& picture, COLORREF background, int scale, SIZE& size) {
    size = {picture.width * scale, picture.height * scale};
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = size.cx;
    info.bmiHeader.biHeight = -size.cy;  // top row first, as the picture holds them
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    OwnedBitmap tile(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!tile) return tile;
    auto* out = static_cast<std::uint32_t*>(bits);
    for (int y = 0; y < size.cy; ++y) {
        for (int x = 0; x < size.cx; ++x) {
            const std::uint32_t pixel =
                picture.pixels[static_cast<std::size_t>(y / scale * picture.width + x / scale)];
            const unsigned alpha = pixel >> 24;
            // A DIB pixel is 0x00RRGGBB; a COLORREF is 0x00BBGGRR.
            const std::uint32_t red = blend(pixel, 16, background, 0, alpha);
            const std::uint32_t green = blend(pixel, 8, background, 8, alpha);
            const std::uint32_t blue = blend(pixel, 0, background, 16, alpha);
            *out++ = red << 16 | green << 8 | blue;
        }
    }
    return tile;
}

RECT scaled(const Rect& place, int scale) {
    return {place.left * scale, place.top * scale, (place.left + place.width) * scale,
            (place.top + place.height) * scale};
}

}  // namespace

void Window::registerClass(HINSTANCE instance) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &Window::procedure;
    windowClass.hInstance = instance;
    // The program's icon, from its resources: the big one for Alt+Tab, the small one for the
    // title bar, each drawn for its size rather than shrunk from the other.
    windowClass.hIcon = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXICON),
                   GetSystemMetrics(SM_CYICON), LR_SHARED));
    windowClass.hIconSm = static_cast<HICON>(
        LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                   GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className;
    RegisterClassExW(&windowClass);
}

Window* Window::fromHandle(HWND handle) {
    // One character more than the class name, so that a longer name shows as one.
    wchar_t name[std::size(className) + 1]{};
    const int length = handle ? GetClassNameW(handle, name, int(std::size(name))) : 0;
    if (length != int(std::size(className)) - 1 || std::wcscmp(name, className) != 0) return nullptr;
    return reinterpret_cast<Window*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
}

Window* Window::createHidden(Application& application, const WindowTemplate& from, HWND owner,
                             const Look& look) {
    auto* window = new Window(application, from, owner, look);
    if (window->handle()) return window;
    delete window;
    return nullptr;
}

Window::Window(Application& application, const WindowTemplate& from, HWND owner, const Look& look)
    : winlayer::Window(application, from, owner != nullptr),
      look_(look),
      background_(from.background ? toColorRef(*from.background) : GetSysColor(COLOR_BTNFACE)) {
    if (!from.picture.empty()) {
        if (const std::optional<Picture> picture = decodePicture(from.picture))
            picture_ = makeTile(*picture, background_, look.scale, pictureSize_);
    }
    // The whole primary screen, not its work area, and the outer size: the frame and title bar
    // are inside it. Division truncates, so a window wider than the screen reaches off both edges
    // alike.
    const int width = from.outerWidth * look.scale;
    const int height = from.outerHeight * look.scale;
    const int left = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    const int top = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    CreateWindowExW(0, className, toWide(from.title).c_str(), frameStyle, left, top, width, height,
                    owner, nullptr, GetModuleHandleW(nullptr), this);
    application.windowOpened(*this);
    if (!window_) return;
    createControls();
}

Window::~Window() {
    if (window_) {
        // Deleted while its window still exists: the window must not reach this object again.
        SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
        window_.reset();
    }
    releaseBlocked();
    application().windowDestroyed(*this);
}

void Window::createControls() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const WindowTemplate& from = windowTemplate();
    controls_.reserve(from.controls.size());
    for (const ControlEntry& entry : from.controls) {
        Control control{&entry, scaled(entry.place, look_.scale), nullptr, {}, nullptr};
        const std::wstring text = toWide(entry.text.value_or(defaultText(entry.kind)));
        const DWORD shown = entry.visible ? WS_VISIBLE : 0;
        const int width = control.place.right - control.place.left;
        const int height = control.place.bottom - control.place.top;
        const auto create = [&](DWORD extended, const wchar_t* kind, const wchar_t* caption,
                                DWORD style) {
            return CreateWindowExW(extended, kind, caption,
                                   WS_CHILD | WS_CLIPSIBLINGS | WS_TABSTOP | shown | style,
                                   control.place.left, control.place.top, width, height,
                                   window_.get(), nullptr, instance, nullptr);
        };
        switch (entry.kind) {
        case ControlKind::Button:
            // Never BS_DEFPUSHBUTTON: Enter must not click any button. A caption too wide for the
            // button goes on to a second line.
            control.handle = create(0, WC_BUTTONW, text.c_str(), BS_PUSHBUTTON | BS_MULTILINE);
            break;
        case ControlKind::EditBox:
            control.handle = create(WS_EX_CLIENTEDGE, WC_EDITW, L"", ES_LEFT | ES_AUTOHSCROLL);
            if (control.handle) SendMessageW(control.handle, EM_SETLIMITTEXT, editBoxLimit, 0);
            break;
        case ControlKind::Label:
        case ControlKind::TransLabel: control.text = text; break;
        }
        if (control.handle) {
            SendMessageW(control.handle, WM_SETFONT, reinterpret_cast<WPARAM>(look_.font), FALSE);
            EnableWindow(control.handle, entry.enabled);
            makeAccessible(control.handle, entry.kind, toWide(entry.accessibleName));
            // Each control beneath the ones stored before it.
            SetWindowPos(control.handle, HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        for (const ClickBinding& click : from.clicks) {
            if (click.button == entry.name) control.click = &click;
        }
        controls_.push_back(std::move(control));
    }
    for (const ControlEntry* entry : winlayer::focusCycle(from)) {
        if (HWND handle = control(entry->name)) focusCycle_.push_back(handle);
    }
    if (!focusCycle_.empty()) focusOnReturn_ = focusCycle_.front();
}

const Window::Control* Window::find(HWND handle) const {
    const auto found = std::find_if(controls_.begin(), controls_.end(),
                                    [&](const Control& c) { return c.handle == handle; });
    return found == controls_.end() ? nullptr : &*found;
}

HWND Window::control(std::string_view name) const {
    const auto found = std::find_if(controls_.begin(), controls_.end(),
                                    [&](const Control& c) { return c.entry->name == name; });
    return found == controls_.end() ? nullptr : found->handle;
}

bool Window::isOurs(HWND control) const {
    return control && IsChild(window_.get(), control);
}

core::Text Window::readContent(std::string_view box) const {
    const HWND edit = control(box);
    std::wstring content(static_cast<std::size_t>(GetWindowTextLengthW(edit)) + 1, L'\0');
    content.resize(static_cast<std::size_t>(
        GetWindowTextW(edit, content.data(), static_cast<int>(content.size()))));
    return toText(content);
}

void Window::writeContent(std::string_view box, const char* text) {
    SetWindowTextW(control(box), toWide(text ? text : "").c_str());
}

bool Window::takesInput() const { return IsWindowEnabled(window_.get()); }

void Window::setTakesInput(bool takes) {
    if (takes == takesInput()) return;
    // A disabled window loses the focus without always being deactivated first; the control
    // that had it gets it back when the window is active again.
    if (!takes && isOurs(GetFocus())) focusOnReturn_ = GetFocus();
    EnableWindow(window_.get(), takes);
    announceAvailability(window_.get());
    if (takes && GetActiveWindow() == window_.get() && focusOnReturn_) returnFocus();
}

void Window::returnFocus() {
    if (!SetFocus(focusOnReturn_)) announceFocus(focusOnReturn_);
}

bool Window::handleWindowKey(const MSG& message) {
    if (message.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) < 0 || GetKeyState(VK_MENU) < 0)
        return false;
    switch (message.wParam) {
    case VK_TAB: moveFocus(GetKeyState(VK_SHIFT) < 0); return true;
    // Posted, as the close box's request is, so the window is not destroyed under the loop that
    // is still handling this key.
    case VK_ESCAPE: PostMessageW(window_.get(), WM_CLOSE, 0, 0); return true;
    // Nothing at window level, and an edit box would only beep at it.
    case VK_RETURN: return true;
    default: return false;
    }
}

void Window::moveFocus(bool backward) {
    if (focusCycle_.empty()) return;
    const auto count = static_cast<std::ptrdiff_t>(focusCycle_.size());
    const auto at = std::find(focusCycle_.begin(), focusCycle_.end(), GetFocus());
    std::ptrdiff_t next = backward ? count - 1 : 0;
    if (at != focusCycle_.end())
        next = (at - focusCycle_.begin() + (backward ? count - 1 : 1)) % count;
    const HWND target = focusCycle_[static_cast<std::size_t>(next)];
    SetFocus(target);
    // As in a dialog, an edit box reached by Tab has its whole content selected, ready to be
    // typed over or copied.
    if (find(target)->entry->kind == ControlKind::EditBox) SendMessageW(target, EM_SETSEL, 0, -1);
}

LRESULT CALLBACK Window::procedure(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* creation = reinterpret_cast<CREATESTRUCTW*>(lParam);
        auto* window = static_cast<Window*>(creation->lpCreateParams);
        SetWindowLongPtrW(handle, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(window));
        window->window_.reset(handle);
    }
    auto* window = reinterpret_cast<Window*>(GetWindowLongPtrW(handle, GWLP_USERDATA));
    if (!window) return DefWindowProcW(handle, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(handle, GWLP_USERDATA, 0);
        static_cast<void>(window->window_.release());
        delete window;
        return 0;
    }
    return window->handleMessage(message, wParam, lParam);
}

LRESULT Window::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: onPaint(); return 0;
    case WM_ERASEBKGND: return 1;  // WM_PAINT covers every pixel, without flicker
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) onClicked(reinterpret_cast<HWND>(lParam));
        return 0;
    case WM_ACTIVATE:
        // Minimised windows are activated too; they have no control to focus.
        if (!HIWORD(wParam)) onActivate(LOWORD(wParam) != WA_INACTIVE);
        return 0;
    case WM_CLOSE: onClose(); return 0;
    case WM_GETOBJECT: return onGetObject(wParam, lParam);
    default: return DefWindowProcW(window_.get(), message, wParam, lParam);
    }
}

void Window::onPaint() {
    Painting painting(window_.get());
    RECT client;
    GetClientRect(window_.get(), &client);
    // Drawn off screen first, so the labels never flash over a bare background.
    OwnedDc canvas(CreateCompatibleDC(painting.dc()));
    OwnedBitmap canvasBitmap(CreateCompatibleBitmap(painting.dc(), client.right, client.bottom));
    if (!canvas || !canvasBitmap) return;
    Selection onCanvas(canvas.get(), canvasBitmap.get());

    OwnedBrush background(CreateSolidBrush(background_));
    FillRect(canvas.get(), &client, background.get());
    if (picture_) {
        OwnedDc tile(CreateCompatibleDC(canvas.get()));
        Selection onTile(tile.get(), picture_.get());
        for (int y = 0; y < client.bottom; y += pictureSize_.cy) {
            for (int x = 0; x < client.right; x += pictureSize_.cx)
                BitBlt(canvas.get(), x, y, pictureSize_.cx, pictureSize_.cy, tile.get(), 0, 0,
                       SRCCOPY);
        }
    }
    Selection font(canvas.get(), look_.font);
    SetBkMode(canvas.get(), TRANSPARENT);
    for (auto label = controls_.rbegin(); label != controls_.rend(); ++label) {
        if (!label->handle && label->entry->visible) drawLabel(canvas.get(), *label);
    }
    BitBlt(painting.dc(), 0, 0, client.right, client.bottom, canvas.get(), 0, 0, SRCCOPY);
}

void Window::drawLabel(HDC dc, const Control& label) const {
    const ControlEntry& entry = *label.entry;
    RECT place = label.place;
    // Clipped to the label: an 8-pixel separator shows only the middle band of its line.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, place.left, place.top, place.right, place.bottom);
    // An opaque label shows the button face also on a white window.
    if (entry.kind == ControlKind::Label) FillRect(dc, &place, GetSysColorBrush(COLOR_BTNFACE));
    SetTextColor(dc, toColorRef(entry.textColour.value_or(Rgb{})));
    // Without DT_NOPREFIX an "&" is not drawn but underlines the next character, "&&" draws one.
    // DT_WORDBREAK also breaks at each CR LF; DT_SINGLELINE draws them as nothing.
    const UINT format =
        DT_LEFT | (entry.wordWrap ? DT_TOP | DT_WORDBREAK : DT_VCENTER | DT_SINGLELINE);
    DrawTextW(dc, label.text.c_str(), static_cast<int>(label.text.size()), &place, format);
    RestoreDC(dc, saved);
}

LRESULT Window::onGetObject(WPARAM wParam, LPARAM lParam) {
    std::vector<AccessiblePart> parts;
    for (const Control& control : controls_) {
        if (!control.entry->visible) continue;
        parts.push_back({control.entry->kind, control.handle ? toWide(control.entry->accessibleName)
                                                             : control.text,
                         control.place, control.handle, control.entry->wordWrap});
    }
    return answerGetObject(window_.get(), wParam, lParam, look_.font, parts);
}

void Window::onClicked(HWND button) {
    const Control* clicked = find(button);
    if (clicked && clicked->click) clicked->click->handler(*this);
}

void Window::onActivate(bool active) {
    if (!active) {
        if (isOurs(GetFocus())) focusOnReturn_ = GetFocus();
    } else if (focusOnReturn_) {
        returnFocus();
    }
}

void Window::onClose() {
    // A window under a modal one refuses the close request as it refuses every other input.
    if (!takesInput()) return;
    // The windows this one blocked are enabled while it still exists, so one of them can take
    // the activation when it goes.
    releaseBlocked();
    DestroyWindow(window_.get());
}

}  // namespace winlayer::win32
