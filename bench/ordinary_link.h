// The subscription links the window benchmarks paste: ordinary link bytes that need no escaping
// (no "&", "%", "#", "+", blanks), the same on every platform for the same length, so that the
// figures of the Linux and the Windows programs measure the same work.
#pragma once

#include <cstddef>
#include <string>

inline std::string ordinaryLink(std::size_t bytes) {
    static constexpr char head[] = "https://sub.example.net/api/v1/client/subscribe?token=";
    static constexpr char alphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~/:?=";
    std::string link(head);
    unsigned state = 12345;
    while (link.size() < bytes) {
        state = state * 1103515245u + 12345u;
        link.push_back(alphabet[(state >> 16) % (sizeof alphabet - 1)]);
    }
    link.resize(bytes);
    return link;
}
