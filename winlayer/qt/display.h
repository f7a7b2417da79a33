// Whether the display the toolkit is about to use answers. Named but unreachable (DISPLAY=:99 with
// no X server on it, a Wayland socket whose compositor has gone), the toolkit would abort the
// program with a core dump and a page of plugin advice; this is asked before the toolkit starts,
// so the program can say in one line what is missing and end with 1 instead.
#pragma once

#include <string>

namespace winlayer::qt {

// Empty when one of the platforms the toolkit will try can be reached, else what was tried, e.g.
// "the X display :99 does not answer". Platforms that need no display (offscreen) always answer.
std::string unreachableDisplay();

}  // namespace winlayer::qt
