// Changes the system's colours while programs run, as choosing a contrast theme does:
// `system_colours INDEX R G B [INDEX R G B ...]` (COLOR_BTNFACE is 15, COLOR_BTNTEXT 18) with
// SetSysColors, which tells every window (WM_SYSCOLORCHANGE) and has them repainted
// (windows_contrast_e2e.py).
#include <windows.h>

#include <cstdlib>
#include <vector>

int main(int count, char** arguments) {
    if (count < 5 || (count - 1) % 4 != 0) return 2;
    std::vector<int> elements;
    std::vector<COLORREF> colours;
    for (int i = 1; i + 3 < count; i += 4) {
        elements.push_back(std::atoi(arguments[i]));
        colours.push_back(RGB(std::atoi(arguments[i + 1]), std::atoi(arguments[i + 2]),
                              std::atoi(arguments[i + 3])));
    }
    return SetSysColors(static_cast<int>(elements.size()), elements.data(), colours.data()) ? 0 : 1;
}
