#include "winlayer/win32/system_library.h"

#include <string>

namespace winlayer::win32 {

// Windows 7 without the update that brought LOAD_LIBRARY_SEARCH_SYSTEM32 refuses the flag; the
// library's full path in the system folder does the same there.
HMODULE loadSystemLibrary(const wchar_t* name) {
    if (const HMODULE library = LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
        return library;
    if (GetLastError() != ERROR_INVALID_PARAMETER) return nullptr;
    wchar_t folder[MAX_PATH];
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return nullptr;
    return LoadLibraryExW((std::wstring(folder, length) + L"\\" + name).c_str(), nullptr,
                          LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace winlayer::win32
