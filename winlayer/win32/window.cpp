#include "winlayer/win32/window.h"

#include <commctrl.h>
#include <ole2.h>

#include <algorithm>
#include <cwchar>
#include <iterator>
#include <optional>
#include <string>
#include <utility>

#include "winlayer/application.h"
#include "winlayer/focus_cycle.h"
#include "winlayer/picture.h"
#include "winlayer/placement.h"
#include "winlayer/text_rules.h"
#include "winlayer/win32/accessible.h"
#include "winlayer/win32/com_object.h"
#include "winlayer/win32/system_library.h"
#include "winlayer/win32/failed_request.h"
#include "winlayer/win32/wide.h"
#include "winlayer/window_keys.h"

namespace winlayer::win32 {
namespace {

constexpr wchar_t className[] = L"FrontendWindow";

// Posted by destroyNatively: the window is destroyed when it arrives.
constexpr UINT destroyMessage = WM_APP;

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

// One tile of the picture as a 32-bit bitmap, enlarged by the scale as winlayer::scaledPicture
// enlarges it (a drawing made for 96 dots per inch stays sharp at 200 %), with each partly
// transparent pixel blended with the window's background colour by its opacity.
OwnedBitmap tileOf(const Picture& unscaled, COLORREF background, Scale scale, SIZE& size) {
    const Picture picture = scaledPicture(unscaled, scale);
    size = {picture.width, picture.height};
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
    for (const std::uint32_t pixel : picture.pixels) {
        const unsigned alpha = pixel >> 24;
        // A DIB pixel is 0x00RRGGBB; a COLORREF is 0x00BBGGRR.
        const std::uint32_t red = blend(pixel, 16, background, 0, alpha);
        const std::uint32_t green = blend(pixel, 8, background, 8, alpha);
        const std::uint32_t blue = blend(pixel, 0, background, 16, alpha);
        *out++ = red << 16 | green << 8 | blue;
    }
    return tile;
}

RECT toRect(const Rect& place) {
    return {place.left, place.top, place.left + place.width, place.top + place.height};
}

Rect toPlace(const RECT& area) {
    return Rect{area.left, area.top, area.right - area.left, area.bottom - area.top};
}

// A monitor, whole and as far as the taskbar leaves it free; empty when Windows knows no monitor.
std::pair<Rect, Rect> monitorAreas(HMONITOR monitor) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!monitor || !GetMonitorInfoW(monitor, &info)) return {};
    return {toPlace(info.rcMonitor), toPlace(info.rcWork)};
}

// The density of a monitor of its own (Windows 8.1 on), which differs from the density the
// system had at sign-in once the user changes the scaling, docks a laptop or opens the program on
// a second monitor; that system density (`fallback`) where Windows cannot tell.
Scale monitorDensity(HMONITOR monitor, Scale fallback) {
    using GetDpiForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    static const auto getDpiForMonitor =
        systemFunction<GetDpiForMonitor>(L"shcore.dll", "GetDpiForMonitor");
    constexpr int effectiveDensity = 0;  // MDT_EFFECTIVE_DPI: the one the user's scaling sets
    UINT across = 0;
    UINT down = 0;
    if (!monitor || !getDpiForMonitor ||
        FAILED(getDpiForMonitor(monitor, effectiveDensity, &across, &down)) || down == 0)
        return fallback;
    return Scale::forDensity(down);
}

// What the window's frame and title bar take at a density, as Windows draws them for this
// program file: at the system density where Windows cannot tell them for another (before
// Windows 10 1607).
FrameSize frameAt(Scale density) {
    using AdjustForDpi = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
    static const auto adjustForDpi =
        systemFunction<AdjustForDpi>(L"user32.dll", "AdjustWindowRectExForDpi");
    RECT outer{};
    const BOOL adjusted =
        adjustForDpi ? adjustForDpi(&outer, frameStyle, FALSE, 0, UINT(density.density()))
                     : AdjustWindowRectEx(&outer, frameStyle, FALSE, 0);
    if (!adjusted) return {};
    return FrameSize{outer.right - outer.left, outer.bottom - outer.top};
}

// The length of a box's text in characters; the edit control keeps it, so nothing is copied.
std::size_t textLength(HWND edit) { return static_cast<std::size_t>(GetWindowTextLengthW(edit)); }

// Set when an edit box tells its window that it could not grow its buffer (EN_ERRSPACE), which it
// does while the request that asked is still being handled.
thread_local bool refusedSpace = false;

// Told when the clipboard stayed held by another program (a clipboard history, a remote
// desktop) for as long as a paste waits for it.
constexpr std::string_view clipboardBusyMessage = "剪贴板正被其他程序占用，未能粘贴，请稍后再试。";

// Posted to a box by its drop target when a drop was too large, to tell the user once the drag
// has ended; and when memory ran out in it, with the size of the request that failed in wParam,
// for the run-time error report, which must not keep the dragging program waiting.
constexpr UINT tooLargeDrop = WM_APP + 1;
constexpr UINT failedDrop = WM_APP + 2;

// Told when a paste or a drop is larger than a box takes (pastedSizeLimit).
constexpr std::string_view tooLargeMessage = "文本超过 128 MiB，未能粘贴。";

// The size of a text's UTF-8 form, as the link composed from it would hold it.
std::size_t utf8Size(std::wstring_view text) {
    std::size_t size = 0;
    for (const wchar_t unit : text) {
        // A surrogate is half of a character of four bytes.
        size += unit < 0x80 ? 1 : unit < 0x800 || (unit & 0xF800) == 0xD800 ? 2 : 3;
    }
    return size;
}

// Tells the user `message` in the information box, over the window of `edit`.
void tell(HWND edit, std::string_view message) {
    Window* window = Window::fromHandle(GetAncestor(edit, GA_ROOT));
    const Window::NestedLoop loop(window);
    if (window) window->application().showInformation(message);
}

// Puts `held` (a pasted or dropped text, not necessarily ended by a zero) into the box in place
// of its selection, as a paste does on Linux: the text up to its first line end (pastedLength),
// undoable. False, with nothing put in, when that is more than pastedSizeLimit bytes as UTF-8:
// the caller tells the user (tooLargeMessage) once it has let go of the text's owner. The native
// box would do much the same, but silently: here its taking the text is checked, and where it
// could not, std::bad_alloc names the size it needed (recordFailedRequest), so that the caller
// lets go of the text's owner before the run-time error report shows.
bool insertPasted(HWND edit, std::wstring_view held) {
    const std::size_t length = pastedLength(held);
    if (utf8Size(held.substr(0, length)) > pastedSizeLimit) return false;
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (length == 0 && start == end) return true;
    const std::size_t expected = textLength(edit) - (end - start) + length;
    // The text itself where it already ends there: no copy of a 10 MB link.
    const bool endsThere = length < held.size() && held[length] == L'\0';
    std::wstring line;
    if (!endsThere) line.assign(held.substr(0, length));
    refusedSpace = false;
    SendMessageW(edit, EM_REPLACESEL, TRUE,
                 reinterpret_cast<LPARAM>(endsThere ? held.data() : line.c_str()));
    // The edit control leaves its text as it was when it cannot grow its buffer, and says so
    // (EN_ERRSPACE); its length is checked too, for a control that would not say.
    if (refusedSpace || textLength(edit) != expected) {
        recordFailedRequest((expected + 1) * sizeof(wchar_t));
        throw std::bad_alloc();
    }
    return true;
}

// The clipboard, opened for `edit`: another program may hold it for a moment (a clipboard
// history taking a copy, a remote desktop passing it on), so it is asked again for about 100 ms
// before the user is told.
bool openClipboard(HWND edit) {
    const ULONGLONG deadline = GetTickCount64() + 100;
    while (!OpenClipboard(edit)) {
        if (GetTickCount64() >= deadline) {
            tell(edit, clipboardBusyMessage);
            return false;
        }
        Sleep(10);
    }
    return true;
}

// What a paste puts into a box: the clipboard's text, by insertPasted.
void paste(HWND edit) {
    if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !openClipboard(edit)) return;
    const HANDLE data = GetClipboardData(CF_UNICODETEXT);
    const auto* text = data ? static_cast<const wchar_t*>(GlobalLock(data)) : nullptr;
    if (!text) {
        CloseClipboard();
        return;
    }
    // The clipboard's block may be larger than its text, and a careless program may not have
    // ended the text at all.
    const std::wstring_view held(text, GlobalSize(data) / sizeof(wchar_t));
    bool taken = false;
    try {
        taken = insertPasted(edit, held);
    } catch (...) {
        GlobalUnlock(data);
        CloseClipboard();
        throw;
    }
    GlobalUnlock(data);
    // Closed before the message box, whose loop would keep the clipboard from every program.
    CloseClipboard();
    if (!taken) tell(edit, tooLargeMessage);
}

bool isWordCharacter(wchar_t unit) { return IsCharAlphaNumericW(unit) || unit == L'_'; }

// Ctrl+Backspace: the word before the caret goes, by the Linux box's rule (letters, digits and
// "_" make a word; what lies between is skipped first); the selection instead, where there is one. The native edit control would insert the
// character it is given for that key, U+007F, which shows as a box and would go into the link.
void deleteWordBefore(HWND edit) {
    DWORD start = 0;
    DWORD end = 0;
    SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    if (start == end) {
        const std::size_t length = textLength(edit);
        // The box's text up to the caret.
        std::wstring before(length + 1, L'\0');
        before.resize(static_cast<std::size_t>(
            GetWindowTextW(edit, before.data(), static_cast<int>(before.size()))));
        before.resize(std::min<std::size_t>(before.size(), end));
        std::size_t from = before.size();
        while (from > 0 && !isWordCharacter(before[from - 1])) --from;
        while (from > 0 && isWordCharacter(before[from - 1])) --from;
        start = static_cast<DWORD>(from);
        SendMessageW(edit, EM_SETSEL, start, end);
    }
    if (start != end) SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(L""));
}

// Text dragged from another program (a link from a browser's address bar) and dropped on a box:
// taken as a paste (insertPasted) at the character where it is dropped, undoable. The native
// edit control takes no drop by itself. Only text is taken, and only while the box's
// window takes input; over the box the drag shows as a copy.
class BoxDropTarget final : public ComObject<IDropTarget> {
public:
    explicit BoxDropTarget(HWND edit) : edit_(edit) {}

    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL at,
                                        DWORD* effect) override {
        FORMATETC format = textFormat();
        offered_ = data && data->QueryGetData(&format) == S_OK;
        return DragOver(keys, at, effect);
    }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD* effect) override {
        *effect = offered_ && takesInput() && (*effect & DROPEFFECT_COPY) ? DROPEFFECT_COPY
                                                                          : DROPEFFECT_NONE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD, POINTL at, DWORD* effect) override {
        *effect = DROPEFFECT_NONE;
        FORMATETC format = textFormat();
        STGMEDIUM medium{};
        if (!data || !takesInput() || FAILED(data->GetData(&format, &medium))) return S_OK;
        bool taken = true;
        std::size_t failedRequest = 0;
        if (const auto* text = static_cast<const wchar_t*>(GlobalLock(medium.hGlobal))) {
            try {
                SetFocus(edit_);
                const DWORD position = characterAt(at);
                SendMessageW(edit_, EM_SETSEL, position, position);
                taken = insertPasted(edit_, {text, GlobalSize(medium.hGlobal) / sizeof(wchar_t)});
            } catch (const std::bad_alloc&) {
                failedRequest = lastFailedRequest();
                taken = true;  // nothing to tell but the report
            }
            GlobalUnlock(medium.hGlobal);
            if (taken && !failedRequest) *effect = DROPEFFECT_COPY;
        }
        ReleaseStgMedium(&medium);
        // Told after the drag has ended: the source waits for this answer.
        if (!taken) PostMessageW(edit_, tooLargeDrop, 0, 0);
        if (failedRequest) PostMessageW(edit_, failedDrop, failedRequest, 0);
        return S_OK;
    }

private:
    ~BoxDropTarget() = default;

    static FORMATETC textFormat() {
        return {CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    }

    bool takesInput() const {
        return IsWindowEnabled(GetAncestor(edit_, GA_ROOT)) &&
               !(GetWindowLongPtrW(edit_, GWL_STYLE) & ES_READONLY);
    }

    // The character at a point of the screen. The edit control gives its index in 16 bits only;
    // the first character it shows is known whole, and the one at the point lies less than a
    // box's width after it, so the 16 bits place it.
    DWORD characterAt(POINTL at) const {
        POINT point{at.x, at.y};
        ScreenToClient(edit_, &point);
        const auto found = static_cast<DWORD>(
            SendMessageW(edit_, EM_CHARFROMPOS, 0, MAKELPARAM(point.x, point.y)));
        const auto first = static_cast<DWORD>(SendMessageW(edit_, EM_GETFIRSTVISIBLELINE, 0, 0));
        return first + ((LOWORD(found) - first) & 0xFFFF);
    }

    HWND edit_;
    bool offered_ = false;  // the drag over the box holds text
};

// Every edit box's own procedure before the system's: a paste (Ctrl+V, Shift+Insert, the context
// menu's 粘贴) is made by paste() above. The context menu runs its loop inside the box's own
// WM_CONTEXTMENU, with the box as its owner: the window, and the box with it, must outlive that
// message.
LRESULT CALLBACK editBoxProcedure(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR, DWORD_PTR window) {
    return reportingMemoryFailure([&]() -> LRESULT {
        if (message == WM_CONTEXTMENU) {
            const Window::NestedLoop loop(reinterpret_cast<Window*>(window));
            return DefSubclassProc(edit, message, wParam, lParam);
        }
        const bool shiftInsert = message == WM_KEYDOWN && wParam == VK_INSERT &&
                                 GetKeyState(VK_SHIFT) < 0 && GetKeyState(VK_CONTROL) >= 0;
        if (message == WM_NCDESTROY) {
            RevokeDragDrop(edit);
            RemoveWindowSubclass(edit, &editBoxProcedure, 0);
        }
        if (message == WM_PASTE || shiftInsert) {
            if (!(GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY)) paste(edit);
            return 0;
        }
        const bool controlBackspace = message == WM_KEYDOWN && wParam == VK_BACK &&
                                      GetKeyState(VK_CONTROL) < 0 && GetKeyState(VK_MENU) >= 0;
        if (controlBackspace) {
            if (!(GetWindowLongPtrW(edit, GWL_STYLE) & ES_READONLY)) deleteWordBefore(edit);
            return 0;
        }
        // The character Windows makes of Ctrl+Backspace, taken as the key above.
        if (message == WM_CHAR && wParam == 0x7F) return 0;
        if (message == tooLargeDrop) {
            tell(edit, tooLargeMessage);
            return 0;
        }
        if (message == failedDrop) reportFailedRequest(wParam);
        return DefSubclassProc(edit, message, wParam, lParam);
    });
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
    // Opened on the primary monitor, at that monitor's density, in the frame it gets there.
    const HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    const auto [screen, free] = monitorAreas(monitor);
    const Scale density = monitorDensity(monitor, look.desktop);
    const Opening opening = openingOf(from, density, screen, free, frameAt(density));
    scale_ = opening.scale;
    font_ = look.font(scale_);
    makeTile();
    const Rect& outer = opening.outer;
    // Creation can fail after WM_NCCREATE has attached this object (WM_CREATE refused, memory
    // running out): Windows then sends WM_NCDESTROY inside this call, and the object must
    // survive it, for createHidden to delete it once. The handle owns the object only from here.
    const HWND created = CreateWindowExW(
        0, className, toWide(from.title).c_str(), frameStyle,
        opening.placed ? outer.left : CW_USEDEFAULT, opening.placed ? outer.top : CW_USEDEFAULT,
        outer.width, outer.height, owner, nullptr, GetModuleHandleW(nullptr), this);
    if (!created || !window_) return;
    ownedByHandle_ = true;
    createControls();
}

Window::~Window() {
    if (window_) {
        // Deleted while its window still exists: the window must not reach this object again.
        SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
        window_.reset();
    }
}

void Window::createControls() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    const WindowTemplate& from = windowTemplate();
    controls_.reserve(from.controls.size());
    for (const ControlEntry& entry : from.controls) {
        Control control{&entry, toRect(scale_.place(entry.place)), nullptr, {}, nullptr};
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
            if (control.handle) {
                SendMessageW(control.handle, EM_SETLIMITTEXT, editBoxLimit, 0);
                SetWindowSubclass(control.handle, &editBoxProcedure, 0,
                                  reinterpret_cast<DWORD_PTR>(this));
                auto* target = new BoxDropTarget(control.handle);
                RegisterDragDrop(control.handle, target);  // holds it until revoked
                target->Release();
            }
            break;
        case ControlKind::Label:
        case ControlKind::TransLabel: control.text = text; break;
        }
        // A window without one of its buttons or boxes would fail later in ways that hide the
        // cause (a write to a box that is not there looks like memory running out).
        if (entry.kind != ControlKind::Label && entry.kind != ControlKind::TransLabel &&
            !control.handle)
            Application::fatal("创建控件“" + std::string(entry.name) + "”失败");
        if (control.handle) {
            SendMessageW(control.handle, WM_SETFONT, reinterpret_cast<WPARAM>(font_.get()), FALSE);
            EnableWindow(control.handle, entry.enabled);
            makeAccessible(control.handle, entry.kind, toWide(accessibleNameOf(from, entry)));
            // Each control beneath the ones stored before it.
            SetWindowPos(control.handle, HWND_BOTTOM, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        }
        for (const ClickBinding& click : from.clicks) {
            if (click.button == entry.name) control.click = &click;
        }
        controls_.push_back(std::move(control));
    }
}

void Window::layOut(Scale scale, const RECT& outer) {
    scale_ = scale;
    // The controls take the new font before the old one is deleted.
    OwnedFont font = look_.font(scale_);
    for (Control& control : controls_) {
        control.place = toRect(scale_.place(control.entry->place));
        if (!control.handle) continue;
        SetWindowPos(control.handle, nullptr, control.place.left, control.place.top,
                     control.place.right - control.place.left,
                     control.place.bottom - control.place.top, SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageW(control.handle, WM_SETFONT, reinterpret_cast<WPARAM>(font.get()), TRUE);
    }
    font_ = std::move(font);
    makeTile();
    SetWindowPos(window_.get(), nullptr, outer.left, outer.top, outer.right - outer.left,
                 outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(window_.get(), nullptr, FALSE);
}

void Window::makeTile() {
    const WindowTemplate& from = windowTemplate();
    if (from.picture.empty()) return;
    if (const std::optional<Picture> picture = decodePicture(from.picture))
        picture_ = tileOf(*picture, background_, scale_, pictureSize_);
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

core::Text Window::readContent(std::string_view box) const {
    const HWND edit = control(box);
    const std::size_t length = textLength(edit);
    std::wstring content(length + 1, L'\0');
    content.resize(static_cast<std::size_t>(
        GetWindowTextW(edit, content.data(), static_cast<int>(content.size()))));
    // Windows hands the text over through a buffer of its own as long as the text (under Wine, on
    // its Unix side): when that cannot be had it copies nothing, and the link of an empty source
    // would pass for this one's.
    if (content.size() != length) reportFailedRequest((length + 1) * sizeof(wchar_t));
    return toText(content);
}

void Window::writeContent(std::string_view box, const char* text) {
    const HWND edit = control(box);
    const std::wstring wide = toWide(text ? text : "");
    refusedSpace = false;
    // The edit control keeps its old text when it cannot grow its buffer for the new one, and
    // says so: SetWindowTextW fails, or it tells its window EN_ERRSPACE. Its length read back
    // alone would not tell, since an older text of the same length hides the failure; it is
    // checked besides, for a control that would not say. The request it could not meet is the
    // text and its zero. A result box has been emptied before (core::convert), so it shows no
    // earlier link under the report.
    if (!SetWindowTextW(edit, wide.c_str()) || refusedSpace || textLength(edit) != wide.size())
        reportFailedRequest((wide.size() + 1) * sizeof(wchar_t));
    // The link is heard where it is made, though the focus stays on the button.
    if (!wide.empty()) {
        const Control* written = find(edit);
        notice_ = toWide(accessibleNameOf(windowTemplate(), *written->entry)) + L"：已生成链接";
        announceNotice(window_.get());
    }
}

bool Window::takesInput() const { return IsWindowEnabled(window_.get()); }

void Window::enableInput(bool takes) {
    EnableWindow(window_.get(), takes);
    announceAvailability(window_.get());
}

bool Window::isActive() const { return GetActiveWindow() == window_.get(); }

std::string_view Window::focusedControl() const {
    const Control* focused = find(GetFocus());
    return focused && focused->handle ? focused->entry->name : std::string_view();
}

void Window::focusControl(std::string_view name) {
    if (const HWND focused = control(name); focused) setFocusHeard(focused);
}

bool Window::handleWindowKey(const MSG& message) {
    if (message.message != WM_KEYDOWN) return false;
    const Key key = message.wParam == VK_ESCAPE ? Key::Escape
                    : message.wParam == VK_RETURN ? Key::Return
                    : message.wParam == VK_TAB    ? Key::Tab
                                                  : Key::Other;
    const KeyModifiers held{.shift = GetKeyState(VK_SHIFT) < 0,
                            .control = GetKeyState(VK_CONTROL) < 0,
                            .alt = GetKeyState(VK_MENU) < 0,
                            .logo = GetKeyState(VK_LWIN) < 0 || GetKeyState(VK_RWIN) < 0};
    switch (windowKeyAction(key, held)) {
    case WindowKeyAction::FocusNext: moveFocus(false); return true;
    case WindowKeyAction::FocusPrevious: moveFocus(true); return true;
    // Posted, as the close box's request is, so the window is not destroyed under the loop that
    // is still handling this key.
    case WindowKeyAction::Close: PostMessageW(window_.get(), WM_CLOSE, 0, 0); return true;
    // An edit box would only beep at it.
    case WindowKeyAction::Nothing: return true;
    case WindowKeyAction::None: return false;
    }
    return false;
}

void Window::moveFocus(bool backward) {
    const FocusMove move = focusMove(windowTemplate(), focusedControl(), backward);
    const HWND target = move.to ? control(move.to->name) : nullptr;
    if (!target) return;
    SetFocus(target);
    if (move.selectsText) SendMessageW(target, EM_SETSEL, 0, -1);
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
        if (window->ownedByHandle_) delete window;
        return 0;
    }
    return reportingMemoryFailure([&] { return window->handleMessage(message, wParam, lParam); });
}

LRESULT Window::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: onPaint(); return 0;
    case WM_ERASEBKGND: return 1;  // WM_PAINT covers every pixel, without flicker
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) onClicked(reinterpret_cast<HWND>(lParam));
        if (HIWORD(wParam) == EN_ERRSPACE) refusedSpace = true;
        return 0;
    case WM_SYSCOLORCHANGE: onColoursChanged(); return 0;
    case WM_ACTIVATE:
        // Minimised windows are activated too; they have no control to focus.
        if (!HIWORD(wParam)) activationChanged(LOWORD(wParam) != WA_INACTIVE);
        return 0;
    case WM_CLOSE: requestClose(); return 0;
    case destroyMessage: DestroyWindow(window_.get()); return 0;
    case WM_GETOBJECT: return onGetObject(wParam, lParam);
    case WM_GETDPISCALEDSIZE: {
        // Asked while the window is moved onto a monitor of another density, before
        // WM_DPICHANGED: the size it takes there, by the rule it opens by, rather than the old
        // size scaled (which can be taller than that monitor).
        const Scale density = Scale::forDensity(double(wParam));
        const auto [screen, free] =
            monitorAreas(MonitorFromWindow(window_.get(), MONITOR_DEFAULTTONEAREST));
        const Opening moved = movedTo(windowTemplate(), density, free, free, frameAt(density));
        *reinterpret_cast<SIZE*>(lParam) = SIZE{moved.outer.width, moved.outer.height};
        return TRUE;
    }
    case WM_DPICHANGED: {
        // Moved to a monitor of another density: laid out at that density as far as the window
        // fits into that monitor's free part, where Windows suggests, kept inside it.
        const RECT& suggested = *reinterpret_cast<const RECT*>(lParam);
        const Scale density = Scale::forDensity(HIWORD(wParam));
        const auto [screen, free] =
            monitorAreas(MonitorFromRect(&suggested, MONITOR_DEFAULTTONEAREST));
        const Opening moved =
            movedTo(windowTemplate(), density, toPlace(suggested), free, frameAt(density));
        layOut(moved.scale, toRect(moved.outer));
        return 0;
    }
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
    Selection font(canvas.get(), font_.get());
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
    // An opaque label shows the button face also on a white window, and its text without a colour
    // of its own in the button text colour, so that it stays readable in every theme: black on
    // grey by default, white on black under High Contrast Black. A transparent label lies on the
    // window's own picture or background, which no theme changes: black there.
    const bool opaque = entry.kind == ControlKind::Label;
    if (opaque) FillRect(dc, &place, GetSysColorBrush(COLOR_BTNFACE));
    SetTextColor(dc, entry.textColour   ? toColorRef(*entry.textColour)
                     : opaque           ? GetSysColor(COLOR_BTNTEXT)
                                        : RGB(0, 0, 0));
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
        parts.push_back({control.entry->kind,
                         control.handle ? toWide(accessibleNameOf(windowTemplate(), *control.entry))
                                        : control.text,
                         control.place, control.handle, control.entry->wordWrap});
    }
    return answerGetObject(window_.get(), wParam, lParam, font_.get(), parts, notice_);
}

void Window::onColoursChanged() {
    const WindowTemplate& from = windowTemplate();
    if (!from.background) {
        background_ = GetSysColor(COLOR_BTNFACE);
        makeTile();
    }
    // The controls draw in the system colours too, and are told as Windows asks of a window.
    for (const Control& control : controls_) {
        if (control.handle) SendMessageW(control.handle, WM_SYSCOLORCHANGE, 0, 0);
    }
    InvalidateRect(window_.get(), nullptr, FALSE);
}

void Window::onClicked(HWND button) {
    const Control* clicked = find(button);
    if (clicked && clicked->click) click(*clicked->click);
}

void Window::hideAndEndOwnLoops() {
    ShowWindow(window_.get(), SW_HIDE);
    EndMenu();
}

void Window::destroyNatively() { PostMessageW(window_.get(), destroyMessage, 0, 0); }

}  // namespace winlayer::win32
