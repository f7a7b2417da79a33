// Another program's text dragged out of it, as a link is dragged from a browser's address bar:
// `drag_source TEXT` shows a small window titled "drag source"; a press of the left button in it
// starts an OLE drag of TEXT (CF_UNICODETEXT) that ends where the button is released. Writes
// "dragging" as the drag starts and "effect N" with the drop effect the target chose (1: copy,
// 0: none) when it ends (windows_desktop_e2e.py).
#include <windows.h>

#include <ole2.h>
#include <shellapi.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The text from the command line, which GetData copies out anew for each target that asks.
std::wstring dragged;

// Lives on the stack of the button handler for the whole of DoDragDrop and is never deleted, so
// AddRef and Release return fixed counts and count nothing.
class Source final : public IDropSource {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (id != IID_IUnknown && id != IID_IDropSource) return E_NOINTERFACE;
        *object = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Escape cancels the drag; while the left button is held it goes on, and releasing the button
    // drops where the cursor is.
    HRESULT STDMETHODCALLTYPE QueryContinueDrag(BOOL escape, DWORD keys) override {
        if (escape) return DRAGDROP_S_CANCEL;
        return keys & MK_LBUTTON ? S_OK : DRAGDROP_S_DROP;
    }
    HRESULT STDMETHODCALLTYPE GiveFeedback(DWORD) override {
        return DRAGDROP_S_USEDEFAULTCURSORS;
    }
};

// The text as one CF_UNICODETEXT block, the only format offered.
class Data final : public IDataObject {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (id != IID_IUnknown && id != IID_IDataObject) return E_NOINTERFACE;
        *object = this;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    // Each call hands out a fresh movable block with the text and its terminating null, e.g. "ab"
    // as (2 + 1) × 2 = 6 bytes; with pUnkForRelease null, the receiver frees the block through
    // ReleaseStgMedium.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        const SIZE_T bytes = (dragged.size() + 1) * sizeof(wchar_t);
        const HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes);
        if (!block) return E_OUTOFMEMORY;
        std::memcpy(GlobalLock(block), dragged.c_str(), bytes);
        GlobalUnlock(block);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = block;
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    // tymed is a bit mask, so a request that offers several media passes as long as HGLOBAL is
    // among them.
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return format->cfFormat == CF_UNICODETEXT && (format->tymed & TYMED_HGLOBAL)
                   ? S_OK
                   : DV_E_FORMATETC;
    }
    // The output's ptd is cleared even though no canonical format is given.
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC* out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    // Only the get direction is listed: one entry, with lindex -1 for all of the data.
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD direction, IEnumFORMATETC** formats) override {
        if (direction != DATADIR_GET) return E_NOTIMPL;
        FORMATETC format{CF_UNICODETEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        return SHCreateStdEnumFmtEtc(1, &format, formats);
    }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
};

// DoDragDrop blocks, running its own message loop, until the drop or a cancel; only then is the
// effect printed.
LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_LBUTTONDOWN) {
        Source source;
        Data data;
        DWORD effect = DROPEFFECT_NONE;
        std::puts("dragging");
        std::fflush(stdout);
        DoDragDrop(&data, &source, DROPEFFECT_COPY, &effect);
        std::printf("effect %lu\n", static_cast<unsigned long>(effect));
        std::fflush(stdout);
        return 0;
    }
    // Closing the window ends the message loop in main.
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main() {
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    // count includes the program's name, so exactly one argument is required; otherwise the exit
    // code is 2.
    if (count != 2) return 2;
    // Copied before LocalFree releases the array it points into.
    dragged = arguments[1];
    LocalFree(arguments);
    // DoDragDrop needs OLE initialised on the thread that calls it.
    OleInitialize(nullptr);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = L"DragSource";
    RegisterClassW(&windowClass);
    CreateWindowExW(0, L"DragSource", L"drag source", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                    240, 160, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    MSG message;
    // GetMessageW returns -1 on error, so testing for more than zero keeps the loop from spinning
    // on a failure.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    OleUninitialize();
    return 0;
}
