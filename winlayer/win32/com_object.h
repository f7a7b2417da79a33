// The reference counting and interface lookup of a COM object of the backend's own.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace winlayer::win32 {

// A COM object that implements `Interface`, and so IUnknown and the interfaces `Also` that
// `Interface` derives from: made with one reference, deleted with its last.
template <typename Interface, typename... Also>
class ComObject : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (id != __uuidof(IUnknown) && id != __uuidof(Interface) &&
            (... && (id != __uuidof(Also))))
            return E_NOINTERFACE;
        *object = static_cast<Interface*>(this);
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&references_); }
    ULONG STDMETHODCALLTYPE Release() override {
        const LONG left = InterlockedDecrement(&references_);
        if (left == 0) delete this;
        return static_cast<ULONG>(left);
    }

    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

private:
    LONG references_ = 1;
};

}  // namespace winlayer::win32
