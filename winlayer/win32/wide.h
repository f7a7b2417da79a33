// Where the window layer's UTF-8 texts meet Win32's UTF-16 ones: at the W function call and
// nowhere else, so that a link holds the same bytes on Windows as on Linux.
#pragma once

#include <string>
#include <string_view>

#include "core/text.h"

namespace winlayer::win32 {

std::wstring toWide(std::string_view utf8);

// A new text of the conversion core, or an absent text for an empty string. Ill-formed UTF-16 (a
// lone surrogate that a paste can carry) becomes U+FFFD, as it does on Linux.
core::Text toText(std::wstring_view utf16);

}  // namespace winlayer::win32
