// A screen reader's view of a window on Windows, through Microsoft Active Accessibility, for the
// end-to-end tests: the calls a reader such as NVDA makes (AccessibleObjectFromWindow,
// AccessibleChildren, AccessibleObjectFromEvent behind a WinEvent hook), from a process of its
// own, so that every object crosses the process boundary as it does for a real reader.
//
//   msaa_client read TITLE   the visible top-level window of that title, then everything under it
//                            in the order a reader walks it, one JSON object a line:
//                            {"depth":D,"role":R,"state":S,"name":"...","value":"...",
//                            "place":[L,T,W,H]} (role and state as MSAA numbers, place on the
//                            screen); exit code 1 when there is no such window.
//   msaa_client point X Y    the same keys for the object at that point of the screen, as a
//                            reader finds what the mouse is over.
//   msaa_client events       {"event":"focus",...} with the same keys for every focus event of
//                            any program, {"event":"state",...} for every state change and
//                            {"event":"alert",...} for every alert (EVENT_SYSTEM_ALERT), from
//                            "ready" on, until its standard input closes.
//   msaa_client uia TITLE    what a UI Automation client (Narrator) gets through the bridge over
//                            MSAA: {"handle":"window"|"control","name":"..."} for the window
//                            and each of its child windows, from IUIAutomation's
//                            ElementFromHandle and the element's name; exit code 3 when UI
//                            Automation is not there.
// Names are written in UTF-8. A failing call writes what it can and leaves the key out.
#include <windows.h>

#include <oleacc.h>
#include <shellapi.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::string utf8(const wchar_t* text, int length) {
    if (length <= 0) return {};
    std::string out(static_cast<std::size_t>(length) * 4, '\0');
    out.resize(static_cast<std::size_t>(WideCharToMultiByte(
        CP_UTF8, 0, text, length, out.data(), static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

VARIANT childId(LONG id) {
    VARIANT child;
    VariantInit(&child);
    child.vt = VT_I4;
    child.lVal = id;
    return child;
}

// One object, or one simple element of `object`, as a JSON line's keys.
std::string describe(IAccessible* object, LONG id) {
    const VARIANT child = childId(id);
    std::string out;
    VARIANT role;
    VariantInit(&role);
    if (SUCCEEDED(object->get_accRole(child, &role)) && role.vt == VT_I4)
        out += ",\"role\":" + std::to_string(role.lVal);
    VariantClear(&role);
    VARIANT state;
    VariantInit(&state);
    if (SUCCEEDED(object->get_accState(child, &state)) && state.vt == VT_I4)
        out += ",\"state\":" + std::to_string(state.lVal);
    VariantClear(&state);
    BSTR name = nullptr;
    if (object->get_accName(child, &name) == S_OK && name)
        out += ",\"name\":" + jsonString(utf8(name, static_cast<int>(SysStringLen(name))));
    SysFreeString(name);
    BSTR value = nullptr;
    if (object->get_accValue(child, &value) == S_OK && value)
        out += ",\"value\":" + jsonString(utf8(value, static_cast<int>(SysStringLen(value))));
    SysFreeString(value);
    LONG left = 0, top = 0, width = 0, height = 0;
    if (SUCCEEDED(object->accLocation(&left, &top, &width, &height, child))) {
        out += ",\"place\":[" + std::to_string(left) + "," + std::to_string(top) + "," +
               std::to_string(width) + "," + std::to_string(height) + "]";
    }
    return out;
}

void print(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Everything under `object`, depth first, each child right after its parent.
void walk(IAccessible* object, int depth) {
    LONG count = 0;
    if (FAILED(object->get_accChildCount(&count)) || count <= 0) return;
    std::vector<VARIANT> children(static_cast<std::size_t>(count));
    LONG obtained = 0;
    if (FAILED(AccessibleChildren(object, 0, count, children.data(), &obtained))) return;
    for (LONG i = 0; i < obtained; ++i) {
        VARIANT& child = children[static_cast<std::size_t>(i)];
        const std::string head = "{\"depth\":" + std::to_string(depth);
        IAccessible* inner = nullptr;
        if (child.vt == VT_DISPATCH && child.pdispVal &&
            SUCCEEDED(child.pdispVal->QueryInterface(__uuidof(IAccessible),
                                                     reinterpret_cast<void**>(&inner)))) {
            print(head + describe(inner, CHILDID_SELF) + "}");
            walk(inner, depth + 1);
            inner->Release();
        } else if (child.vt == VT_I4) {
            print(head + describe(object, child.lVal) + "}");
        }
        VariantClear(&child);
    }
}

int read(const wchar_t* title) {
    const HWND window = FindWindowW(nullptr, title);
    if (!window || !IsWindowVisible(window)) return 1;
    IAccessible* object = nullptr;
    const HRESULT got =
        AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                   __uuidof(IAccessible), reinterpret_cast<void**>(&object));
    if (FAILED(got)) {
        std::fprintf(stderr, "AccessibleObjectFromWindow: %08lx\n",
                     static_cast<unsigned long>(got));
        return 1;
    }
    print("{\"depth\":0" + describe(object, CHILDID_SELF) + "}");
    walk(object, 1);
    object->Release();
    return 0;
}

int point(const wchar_t* x, const wchar_t* y) {
    IAccessible* object = nullptr;
    VARIANT element;
    VariantInit(&element);
    const POINT at{std::wcstol(x, nullptr, 10), std::wcstol(y, nullptr, 10)};
    if (FAILED(AccessibleObjectFromPoint(at, &object, &element))) return 1;
    print("{\"depth\":0" + describe(object, element.vt == VT_I4 ? element.lVal : CHILDID_SELF) +
          "}");
    object->Release();
    VariantClear(&element);
    return 0;
}

void CALLBACK onEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                      DWORD) {
    if (event != EVENT_OBJECT_FOCUS && event != EVENT_OBJECT_STATECHANGE &&
        event != EVENT_SYSTEM_ALERT)
        return;
    IAccessible* accessible = nullptr;
    VARIANT element;
    VariantInit(&element);
    if (FAILED(AccessibleObjectFromEvent(window, static_cast<DWORD>(object),
                                         static_cast<DWORD>(child), &accessible, &element)))
        return;
    const LONG id = element.vt == VT_I4 ? element.lVal : CHILDID_SELF;
    const char* kind = event == EVENT_OBJECT_FOCUS   ? "focus"
                       : event == EVENT_SYSTEM_ALERT ? "alert"
                                                     : "state";
    print(std::string("{\"event\":\"") + kind + "\"" + describe(accessible, id) + "}");
    accessible->Release();
    VariantClear(&element);
}

// The beginnings of UI Automation's client interfaces, as far as the calls made here: MinGW-w64's
// headers do not declare them.
struct UiElement : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE SetFocus() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeId(void**) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindFirst(int, void*, void**) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindAll(int, void*, void**) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindFirstBuildCache(int, void*, void*, void**) = 0;
    virtual HRESULT STDMETHODCALLTYPE FindAllBuildCache(int, void*, void*, void**) = 0;
    virtual HRESULT STDMETHODCALLTYPE BuildUpdatedCache(void*, void**) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentPropertyValue(int property, VARIANT* value) = 0;
};
struct UiAutomation : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE CompareElements(void*, void*, BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE CompareRuntimeIds(void*, void*, BOOL*) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRootElement(UiElement**) = 0;
    virtual HRESULT STDMETHODCALLTYPE ElementFromHandle(HWND, UiElement**) = 0;
};
constexpr CLSID automationClass = {
    0xff48dba4, 0x60ef, 0x4201, {0xaa, 0x87, 0x54, 0x10, 0x3e, 0xef, 0x59, 0x4e}};
constexpr IID automationInterface = {
    0x30cbe57d, 0xd9d0, 0x452a, {0xab, 0x13, 0x7a, 0xc5, 0xac, 0x48, 0x25, 0xee}};
constexpr int namePropertyId = 30005;

void printUiName(UiAutomation* automation, HWND handle, const char* kind) {
    std::string line = std::string("{\"handle\":\"") + kind + "\"";
    UiElement* element = nullptr;
    if (SUCCEEDED(automation->ElementFromHandle(handle, &element)) && element) {
        VARIANT name;
        VariantInit(&name);
        if (SUCCEEDED(element->GetCurrentPropertyValue(namePropertyId, &name)) &&
            name.vt == VT_BSTR && name.bstrVal)
            line += ",\"name\":" +
                    jsonString(utf8(name.bstrVal, static_cast<int>(SysStringLen(name.bstrVal))));
        VariantClear(&name);
        element->Release();
    }
    print(line + "}");
}

int readAutomation(const wchar_t* title) {
    const HWND window = FindWindowW(nullptr, title);
    if (!window || !IsWindowVisible(window)) return 1;
    UiAutomation* automation = nullptr;
    if (FAILED(CoCreateInstance(automationClass, nullptr, CLSCTX_INPROC_SERVER,
                                automationInterface, reinterpret_cast<void**>(&automation))))
        return 3;
    printUiName(automation, window, "window");
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        printUiName(automation, child, "control");
    automation->Release();
    return 0;
}

DWORD WINAPI quitWhenInputCloses(void* thread) {
    char buffer[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &got, nullptr) && got) {
    }
    PostThreadMessageW(*static_cast<DWORD*>(thread), WM_QUIT, 0, 0);
    return 0;
}

int listen() {
    // Out of context: the events come as messages to this thread, from every process.
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_FOCUS, EVENT_OBJECT_STATECHANGE,
                                               nullptr, &onEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
    const HWINEVENTHOOK alerts = SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT, nullptr,
                                                 &onEvent, 0, 0, WINEVENT_OUTOFCONTEXT);
    if (!hook || !alerts) return 1;
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue, for WM_QUIT
    DWORD self = GetCurrentThreadId();
    const HANDLE watcher = CreateThread(nullptr, 0, &quitWhenInputCloses, &self, 0, nullptr);
    print("ready");
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    UnhookWinEvent(alerts);
    UnhookWinEvent(hook);
    WaitForSingleObject(watcher, INFINITE);
    CloseHandle(watcher);
    return 0;
}

}  // namespace

int main() {
    int count = 0;
    // The title as UTF-16 from the command line itself: main's argv holds it in the ANSI code
    // page, which has no "订阅".
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    int status = 2;
    if (count == 3 && std::wstring(arguments[1]) == L"read") status = read(arguments[2]);
    if (count == 4 && std::wstring(arguments[1]) == L"point")
        status = point(arguments[2], arguments[3]);
    if (count == 2 && std::wstring(arguments[1]) == L"events") status = listen();
    if (count == 3 && std::wstring(arguments[1]) == L"uia") status = readAutomation(arguments[2]);
    CoUninitialize();
    LocalFree(arguments);
    return status;
}
