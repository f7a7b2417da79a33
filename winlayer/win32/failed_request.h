// Memory running out on Windows, wherever a window's work asks for it. Every request of the C++
// library (a std::wstring for a box's text, a vector in a handler) passes through operator new,
// which the programs replace (recording_allocator.cpp) to remember the size of the last request
// that failed before throwing std::bad_alloc; each window procedure catches that exception and ends the program through the
// run-time error report naming that size, instead of letting it leave the procedure (which ends
// the program through std::terminate with exit code 3 and no word). The native edit control
// allocates on its own heap and fails without an exception: its callers check what it took.
// Not this unit's concern: the core's own buffers, which report their failure themselves.
#pragma once

#include <cstddef>
#include <new>

namespace winlayer::win32 {

// 0 when no request has failed, or in a binary without the programs' operator new.
std::size_t lastFailedRequest();
void recordFailedRequest(std::size_t bytes) noexcept;

// The run-time error report for memory that ran out, naming `bytes`; does not return.
[[noreturn]] void reportFailedRequest(std::size_t bytes);

// Runs `work` (a window procedure's handling of one message); a std::bad_alloc from it ends the
// program through the report, naming the last failed request.
template <typename Work>
auto reportingMemoryFailure(Work&& work) -> decltype(work()) {
    try {
        return work();
    } catch (const std::bad_alloc&) {
        reportFailedRequest(lastFailedRequest());
    }
}

}  // namespace winlayer::win32
