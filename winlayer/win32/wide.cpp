#include "winlayer/win32/wide.h"

#include <windows.h>

namespace winlayer::win32 {

std::wstring toWide(std::string_view utf8) {
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), length);
    return wide;
}

core::Text toText(std::wstring_view utf16) {
    if (utf16.empty()) return nullptr;
    const int size = static_cast<int>(utf16.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
    // Through the core's own allocation, so that running out of memory for a 10 MB link is
    // reported as every other allocation failure is.
    core::Text text = core::obtainText(static_cast<std::size_t>(length) + 1);
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.get(), length, nullptr, nullptr);
    text[static_cast<std::size_t>(length)] = '\0';
    return text;
}

}  // namespace winlayer::win32
