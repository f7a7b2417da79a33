// frontlite on a monitor whose own density (144 dots per inch, 150 %) is not the density the
// system had at sign-in (the prefix's LogPixels, 96): what Windows shows after the user changes the
// scaling without signing out, or on a laptop docked to a monitor of another scale. Wine gives
// every monitor the system density, so this program answers for the monitor itself: the program's
// GetProcAddress is replaced in its import table, and hands out a GetDpiForMonitor that tells 144.
#include <windows.h>

#include <cstring>

#include "frontlite/front_end_window.h"
#include "winlayer/application.h"

namespace {

constexpr UINT monitorDensity = 144;

HRESULT WINAPI getDpiForMonitor(HMONITOR, int, UINT* across, UINT* down) {
    *across = *down = monitorDensity;
    return S_OK;
}

// kernel32's own, as the import table held it before.
FARPROC(WINAPI* systemGetProcAddress)(HMODULE, LPCSTR) = nullptr;

FARPROC WINAPI getProcAddress(HMODULE module, LPCSTR name) {
    // A name, not an ordinal: ordinals are numbers below 65536 passed in the pointer.
    if (reinterpret_cast<ULONG_PTR>(name) > 0xFFFF && std::strcmp(name, "GetDpiForMonitor") == 0)
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&getDpiForMonitor));
    return systemGetProcAddress(module, name);
}

// Points this program's import of kernel32's GetProcAddress at getProcAddress.
void replaceGetProcAddress() {
    auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(
        base + reinterpret_cast<const IMAGE_DOS_HEADER*>(base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports =
        headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
         library->Name; ++library) {
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* functions = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++functions) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), "GetProcAddress") != 0)
                continue;
            DWORD protection = 0;
            VirtualProtect(&functions->u1.Function, sizeof(functions->u1.Function),
                           PAGE_READWRITE, &protection);
            systemGetProcAddress =
                reinterpret_cast<decltype(systemGetProcAddress)>(functions->u1.Function);
            functions->u1.Function = reinterpret_cast<ULONG_PTR>(&getProcAddress);
            VirtualProtect(&functions->u1.Function, sizeof(functions->u1.Function), protection,
                           &protection);
        }
    }
}

}  // namespace

int main(int, char** argv) {
    replaceGetProcAddress();
    winlayer::Application application(argv[0], {&frontlite::frontEndWindow()});
    return application.run(frontlite::frontEndWindow());
}
