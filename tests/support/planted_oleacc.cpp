// A DLL named oleacc.dll, as a web page could leave one in Downloads beside a program unpacked
// there: loaded into a process, it leaves the file named by PLANTED_DLL_TRACE, so that a test
// sees whether the program loaded it (msaa_e2e.py). It exports nothing a reader needs.
#include <windows.h>

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void*) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t path[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"PLANTED_DLL_TRACE", path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return TRUE;
    const HANDLE trace = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (trace != INVALID_HANDLE_VALUE) CloseHandle(trace);
    return TRUE;
}
