// Another program holding the clipboard open, as a clipboard history or a remote desktop does for
// a moment while it takes a copy: `clipboard_holder` opens it, writes "held", and closes it only
// when its standard input closes (windows_desktop_e2e.py).
#include <windows.h>

#include <cstdio>

int main() {
    if (!OpenClipboard(nullptr)) return 1;
    std::puts("held");
    std::fflush(stdout);
    char buffer[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &got, nullptr) && got) {
    }
    CloseClipboard();
    return 0;
}
