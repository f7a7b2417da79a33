// Windows' own libraries, and the functions in them that older Windows lack, taken from the
// system folder only.
#pragma once

#include <windows.h>

namespace winlayer::win32 {

// A library of Windows' own, from the system folder, or null. By bare name Windows would look in
// the program's own folder first, which for a program unpacked from a download is often
// Downloads: an oleacc.dll lying there would run inside the program.
HMODULE loadSystemLibrary(const wchar_t* name);

// The function `name` of `library`, or null.
template <typename Function>
Function libraryFunction(HMODULE library, const char* name) {
    // Through the generic function pointer type, which is what GetProcAddress really returns.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// A function of a system library that older Windows lack, or null there: from the library the
// process has loaded already, or else from the system folder.
template <typename Function>
Function systemFunction(const wchar_t* library, const char* name) {
    HMODULE module = GetModuleHandleW(library);
    if (!module) module = loadSystemLibrary(library);
    return module ? libraryFunction<Function>(module, name) : nullptr;
}

}  // namespace winlayer::win32
