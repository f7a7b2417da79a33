#include "winlayer/win32/accessible.h"

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include "winlayer/text_rules.h"
#include "winlayer/win32/com_object.h"
#include "winlayer/win32/handles.h"
#include "winlayer/win32/system_library.h"

namespace winlayer::win32 {
namespace {

struct ComReleaser {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <typename Interface>
using ComReference = std::unique_ptr<Interface, ComReleaser>;

// The screen-reader libraries, loaded the first time a reader asks a window or control for its
// object: a desktop without a screen reader never asks, and loading oleacc and oleaut32 at
// start-up would cost each program about half a megabyte of its peak memory for nothing.
// Loaded once and kept for the rest of the process, as an import would be, and from the system
// folder only (loadSystemLibrary).
class ReaderLibraries {
public:
    static const ReaderLibraries* get() {
        static const ReaderLibraries libraries;
        return libraries.complete() ? &libraries : nullptr;
    }

    decltype(&::CreateStdAccessibleObject) createStandardObject = nullptr;
    decltype(&::LresultFromObject) resultFromObject = nullptr;
    decltype(&::AccessibleObjectFromWindow) objectFromWindow = nullptr;
    decltype(&::SysAllocStringLen) allocateString = nullptr;

private:
    ReaderLibraries() {
        const HMODULE oleacc = loadSystemLibrary(L"oleacc.dll");
        const HMODULE oleaut32 = loadSystemLibrary(L"oleaut32.dll");
        if (!oleacc || !oleaut32) return;
        load(createStandardObject, oleacc, "CreateStdAccessibleObject");
        load(resultFromObject, oleacc, "LresultFromObject");
        load(objectFromWindow, oleacc, "AccessibleObjectFromWindow");
        load(allocateString, oleaut32, "SysAllocStringLen");
    }

    bool complete() const {
        return createStandardObject && resultFromObject && objectFromWindow && allocateString;
    }

    template <typename Function>
    static void load(Function& function, HMODULE library, const char* name) {
        function = libraryFunction<Function>(library, name);
    }
};

bool isClientObject(LPARAM objectId) {
    // The id arrives as a 32-bit value in a 64-bit parameter: OBJID_CLIENT, -4, as 0xFFFFFFFC.
    return static_cast<DWORD>(objectId) == static_cast<DWORD>(OBJID_CLIENT);
}

// The blocked state belongs to the top-level window (EnableWindow on it), so a control in it is
// unavailable although it is itself enabled.
bool inBlockedWindow(HWND handle) { return !IsWindowEnabled(GetAncestor(handle, GA_ROOT)); }

// A label's line as a simple element of its window's client object.
struct Element {
    std::wstring name;  // empty for a rule
    LONG role;
    RECT place;  // in the client area
};

// One child of a window's client object: a native control, or an element the window draws.
struct Child {
    HWND handle = nullptr;
    Element element{};
};

std::vector<Element> labelElements(const AccessiblePart& label, HDC dc) {
    if (isRule<wchar_t>(label.text)) return {{{}, ROLE_SYSTEM_SEPARATOR, label.place}};
    if (!label.wordWrap) {
        std::wstring name = spokenText<wchar_t>(label.text);
        if (name.empty()) return {};
        return {{std::move(name), ROLE_SYSTEM_STATICTEXT, label.place}};
    }
    // One element a line, where the window draws it: each CR LF line from the top, wrapped at
    // the label's width as DT_WORDBREAK wraps it, so that a reader can go through the terms of
    // use line by line.
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    std::vector<Element> lines;
    int top = label.place.top;
    for (std::wstring_view rest = label.text;;) {
        const std::size_t end = rest.find(L"\r\n");
        const std::wstring_view line = rest.substr(0, end);
        RECT place{label.place.left, top, label.place.right, top + metrics.tmHeight};
        if (!line.empty()) {
            DrawTextW(dc, line.data(), static_cast<int>(line.size()), &place,
                      DT_CALCRECT | DT_WORDBREAK | DT_LEFT | DT_TOP);
            place.right = label.place.right;
        }
        top = place.bottom;
        std::wstring name = spokenText(line);
        if (!name.empty()) lines.push_back({std::move(name), ROLE_SYSTEM_STATICTEXT, place});
        if (end == std::wstring_view::npos) break;
        rest = rest.substr(end + 2);
    }
    return lines;
}

std::vector<Child> readingOrder(HFONT font, std::span<const AccessiblePart> parts) {
    const ScreenDc screen;
    const Selection selected(screen.dc(), font);
    std::vector<Child> children;
    for (const AccessiblePart& part : parts) {
        if (part.handle) {
            if (IsWindowVisible(part.handle))
                children.push_back({part.handle, {{}, 0, part.place}});
            continue;
        }
        for (Element& element : labelElements(part, screen.dc()))
            children.push_back({nullptr, std::move(element)});
    }
    std::stable_sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
        const RECT& x = a.element.place;
        const RECT& y = b.element.place;
        return x.top != y.top ? x.top < y.top : x.left < y.left;
    });
    return children;
}

BSTR copy(const std::wstring& text) {
    return ReaderLibraries::get()->allocateString(text.data(), static_cast<UINT>(text.size()));
}

// What an object stands for: a control, whose children are the standard ones; a window, whose
// children are its controls and the lines of its labels; or a window's notice, which has none.
enum class Shape { Control, Window, Notice };

// The object a reader gets for a window's client area, for a control or for a window's notice:
// the standard one, with the name and role of the control, the unavailable state of a blocked
// window, and, for a window, the labels it draws among its children.
class AccessibleObject final : public ComObject<IAccessible, IDispatch> {
public:
    AccessibleObject(HWND handle, ComReference<IAccessible> standard, std::wstring name, LONG role,
                     std::vector<Child> children, Shape shape)
        : handle_(handle),
          standard_(std::move(standard)),
          name_(std::move(name)),
          role_(role),
          children_(std::move(children)),
          shape_(shape) {}

    // IDispatch: readers call IAccessible itself.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
        return standard_->get_accParent(parent);
    }
    HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
        if (!ownsChildren()) return standard_->get_accChildCount(count);
        *count = static_cast<LONG>(children_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT id, IDispatch** child) override {
        if (!ownsChildren()) return standard_->get_accChild(id, child);
        *child = nullptr;
        const Child* found = find(id);
        if (!found) return E_INVALIDARG;
        // A label's line has no object of its own: the reader asks this one about its id.
        if (!found->handle) return S_FALSE;
        return ReaderLibraries::get()->objectFromWindow(
            found->handle, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IDispatch),
            reinterpret_cast<void**>(child));
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT id, BSTR* name) override {
        if (isSelf(id) && !name_.empty()) {
            *name = copy(name_);
            return *name ? S_OK : E_OUTOFMEMORY;
        }
        if (isSelf(id)) return standard_->get_accName(id, name);
        *name = nullptr;
        const Element* element = findElement(id);
        if (!element) return E_INVALIDARG;
        if (element->name.empty()) return S_FALSE;
        *name = copy(element->name);
        return *name ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT id, BSTR* value) override {
        return forSelf(id, [&] { return standard_->get_accValue(id, value); }, value);
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT id, BSTR* description) override {
        return forSelf(id, [&] { return standard_->get_accDescription(id, description); },
                       description);
    }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT id, VARIANT* role) override {
        if (isSelf(id) && role_ == 0) return standard_->get_accRole(id, role);
        const Element* element = isSelf(id) ? nullptr : findElement(id);
        if (!isSelf(id) && !element) return E_INVALIDARG;
        role->vt = VT_I4;
        role->lVal = element ? element->role : role_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT id, VARIANT* state) override {
        LONG bits = STATE_SYSTEM_READONLY;
        if (isSelf(id)) {
            const HRESULT result = standard_->get_accState(id, state);
            if (FAILED(result) || state->vt != VT_I4) return result;
            bits = state->lVal;
        } else if (!findElement(id)) {
            return E_INVALIDARG;
        }
        if (inBlockedWindow(handle_))
            bits = (bits & ~STATE_SYSTEM_FOCUSABLE) | STATE_SYSTEM_UNAVAILABLE;
        state->vt = VT_I4;
        state->lVal = bits;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT id, BSTR* help) override {
        return forSelf(id, [&] { return standard_->get_accHelp(id, help); }, help);
    }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT id, LONG* topic) override {
        return forSelf(id, [&] { return standard_->get_accHelpTopic(file, id, topic); }, file);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT id, BSTR* shortcut) override {
        return forSelf(id, [&] { return standard_->get_accKeyboardShortcut(id, shortcut); },
                       shortcut);
    }
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
        return standard_->get_accFocus(focus);
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
        return standard_->get_accSelection(selection);
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT id, BSTR* action) override {
        return forSelf(id, [&] { return standard_->get_accDefaultAction(id, action); }, action);
    }
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT id) override {
        return isSelf(id) || !ownsChildren() ? standard_->accSelect(flags, id) : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                          VARIANT id) override {
        RECT place{};
        if (isSelf(id)) {
            GetClientRect(handle_, &place);
        } else if (const Element* element = findElement(id)) {
            place = element->place;
        } else {
            return E_INVALIDARG;
        }
        POINT origin{0, 0};
        ClientToScreen(handle_, &origin);
        *left = origin.x + place.left;
        *top = origin.y + place.top;
        *width = place.right - place.left;
        *height = place.bottom - place.top;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override {
        if (isSelf(start) || !ownsChildren()) return standard_->accNavigate(direction, start, end);
        end->vt = VT_EMPTY;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(LONG left, LONG top, VARIANT* at) override {
        if (!ownsChildren()) return standard_->accHitTest(left, top, at);
        POINT point{left, top};
        ScreenToClient(handle_, &point);
        RECT client{};
        GetClientRect(handle_, &client);
        if (!PtInRect(&client, point)) {
            at->vt = VT_EMPTY;
            return S_FALSE;
        }
        // Native controls lie over the labels the window draws.
        for (const bool native : {true, false}) {
            for (std::size_t i = 0; i < children_.size(); ++i) {
                const Child& child = children_[i];
                if ((child.handle != nullptr) != native || !PtInRect(&child.element.place, point))
                    continue;
                if (child.handle) {
                    IDispatch* object = nullptr;
                    if (SUCCEEDED(get_accChild(childId(i), &object)) && object) {
                        at->vt = VT_DISPATCH;
                        at->pdispVal = object;
                        return S_OK;
                    }
                }
                *at = childId(i);
                return S_OK;
            }
        }
        at->vt = VT_I4;
        at->lVal = CHILDID_SELF;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT id) override {
        return isSelf(id) || !ownsChildren() ? standard_->accDoDefaultAction(id)
                                              : DISP_E_MEMBERNOTFOUND;
    }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT id, BSTR value) override {
        return isSelf(id) || !ownsChildren() ? standard_->put_accValue(id, value) : E_NOTIMPL;
    }

private:
    ~AccessibleObject() = default;

    // A window's client object lists its own children, a notice none; a control's are the
    // standard ones.
    bool ownsChildren() const { return shape_ != Shape::Control; }

    static bool isSelf(const VARIANT& id) { return id.vt == VT_I4 && id.lVal == CHILDID_SELF; }

    static VARIANT childId(std::size_t index) {
        VARIANT id{};
        id.vt = VT_I4;
        id.lVal = static_cast<LONG>(index) + 1;
        return id;
    }

    const Child* find(const VARIANT& id) const {
        if (id.vt != VT_I4 || id.lVal < 1 || id.lVal > static_cast<LONG>(children_.size()))
            return nullptr;
        return &children_[static_cast<std::size_t>(id.lVal) - 1];
    }

    const Element* findElement(const VARIANT& id) const {
        const Child* child = find(id);
        return child && !child->handle ? &child->element : nullptr;
    }

    // The standard answer for the object itself; nothing for a label's line.
    template <typename Ask>
    HRESULT forSelf(const VARIANT& id, Ask ask, BSTR* text) {
        if (isSelf(id) || !ownsChildren()) return ask();
        *text = nullptr;
        return findElement(id) ? S_FALSE : E_INVALIDARG;
    }

    HWND handle_;
    ComReference<IAccessible> standard_;
    std::wstring name_;  // empty: the standard object's
    LONG role_;          // 0: the standard object's
    std::vector<Child> children_;
    Shape shape_;
};

// The reader's reference to a new object, or 0 when there is none to give: LresultFromObject
// fails with a negative error, which returned as it is would pass for a reference and hide even
// the standard object that DefWindowProc gives.
LRESULT answer(HWND handle, WPARAM wParam, std::wstring name, LONG role,
               std::vector<Child> children, Shape shape) {
    // An object exists only once the libraries have loaded, so the calls on it below, and the
    // copies its methods make, find them loaded.
    const ReaderLibraries* libraries = ReaderLibraries::get();
    if (!libraries) return 0;
    IAccessible* standard = nullptr;
    if (FAILED(libraries->createStandardObject(handle, static_cast<LONG>(OBJID_CLIENT),
                                         __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&standard))))
        return 0;
    auto* object = new AccessibleObject(handle, ComReference<IAccessible>(standard),
                                        std::move(name), role, std::move(children), shape);
    const LRESULT result = libraries->resultFromObject(__uuidof(IAccessible), wParam, object);
    object->Release();  // held by the reader now, or by nobody
    return result > 0 ? result : 0;
}

struct ControlFacts {
    ControlKind kind;
    std::wstring name;
};

LRESULT CALLBACK controlProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam,
                                  UINT_PTR id, DWORD_PTR data) {
    auto* facts = reinterpret_cast<ControlFacts*>(data);
    if (message == WM_GETOBJECT && isClientObject(lParam)) {
        const LONG role =
            facts->kind == ControlKind::EditBox ? ROLE_SYSTEM_TEXT : ROLE_SYSTEM_PUSHBUTTON;
        if (const LRESULT answered =
                answer(control, wParam, facts->name, role, {}, Shape::Control))
            return answered;
    }
    if (message == WM_NCDESTROY) {
        RemoveWindowSubclass(control, &controlProcedure, id);
        delete facts;
    }
    return DefSubclassProc(control, message, wParam, lParam);
}

}  // namespace

void makeAccessible(HWND control, ControlKind kind, std::wstring name) {
    auto facts = std::make_unique<ControlFacts>(ControlFacts{kind, std::move(name)});
    if (SetWindowSubclass(control, &controlProcedure, 0, reinterpret_cast<DWORD_PTR>(facts.get())))
        static_cast<void>(facts.release());  // deleted on WM_NCDESTROY
}

LRESULT answerGetObject(HWND window, WPARAM wParam, LPARAM lParam, HFONT font,
                        std::span<const AccessiblePart> parts, const std::wstring& notice) {
    if (isClientObject(lParam)) {
        if (const LRESULT answered =
                answer(window, wParam, {}, 0, readingOrder(font, parts), Shape::Window))
            return answered;
    }
    if (static_cast<DWORD>(lParam) == noticeObject && !notice.empty()) {
        if (const LRESULT answered =
                answer(window, wParam, notice, ROLE_SYSTEM_ALERT, {}, Shape::Notice))
            return answered;
    }
    return DefWindowProcW(window, WM_GETOBJECT, wParam, lParam);
}

void announceNotice(HWND window) {
    NotifyWinEvent(EVENT_SYSTEM_ALERT, window, static_cast<LONG>(noticeObject), CHILDID_SELF);
}

namespace {

// Set by the hook below when Windows reports a focus in this thread.
thread_local bool focusReported = false;

void CALLBACK onFocusReported(HWINEVENTHOOK, DWORD, HWND, LONG object, LONG, DWORD, DWORD) {
    if (object == OBJID_CLIENT) focusReported = true;
}

}  // namespace

void setFocusHeard(HWND control) {
    // In context and for this thread alone: Windows calls the hook inside SetFocus, before it
    // returns, so the report is known here. Made once and kept for the thread's life.
    static thread_local const HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_FOCUS, GetModuleHandleW(nullptr),
                        &onFocusReported, GetCurrentProcessId(), GetCurrentThreadId(),
                        WINEVENT_INCONTEXT);
    focusReported = false;
    const HWND previous = SetFocus(control);
    if (GetFocus() != control) return;
    // Without the hook, the one case known to go unreported: no focus in the thread before.
    if (hook ? !focusReported : !previous)
        NotifyWinEvent(EVENT_OBJECT_FOCUS, control, OBJID_CLIENT, CHILDID_SELF);
}

void announceAvailability(HWND window) {
    NotifyWinEvent(EVENT_OBJECT_STATECHANGE, window, OBJID_CLIENT, CHILDID_SELF);
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        NotifyWinEvent(EVENT_OBJECT_STATECHANGE, child, OBJID_CLIENT, CHILDID_SELF);
}

}  // namespace winlayer::win32
