// The C library's allocator, with the size of every failed request recorded for the run-time
// report (failed_request.h says why). A program's own: winlayer_program puts it into frontlite and
// frontdual alone, since every binary it is linked into allocates through it.
#include "winlayer/qt/failed_request.h"

#include <cstdint>
#include <cstdlib>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FRONTEND_SANITIZED_ALLOCATOR
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define FRONTEND_SANITIZED_ALLOCATOR
#endif

#ifndef FRONTEND_SANITIZED_ALLOCATOR

// glibc lets a program replace malloc, calloc, realloc and free together and exports its own
// allocator under these names; memalign and the like stay glibc's, which allocate from the same
// heap, so free takes their blocks as well.
extern "C" {
void* __libc_malloc(std::size_t bytes) noexcept;
void* __libc_calloc(std::size_t count, std::size_t size) noexcept;
void* __libc_realloc(void* block, std::size_t bytes) noexcept;
void __libc_free(void* block) noexcept;

void* malloc(std::size_t bytes) noexcept {
    void* block = __libc_malloc(bytes);
    if (!block) winlayer::qt::recordFailedRequest(bytes);
    return block;
}

void* calloc(std::size_t count, std::size_t size) noexcept {
    void* block = __libc_calloc(count, size);
    // An overflowing product fails too; SIZE_MAX is then the best size to name.
    std::size_t bytes = 0;
    if (!block && count != 0 && size != 0) {
        winlayer::qt::recordFailedRequest(
            __builtin_mul_overflow(count, size, &bytes) ? SIZE_MAX : bytes);
    }
    return block;
}

void* realloc(void* block, std::size_t bytes) noexcept {
    void* moved = __libc_realloc(block, bytes);
    if (!moved && bytes != 0) winlayer::qt::recordFailedRequest(bytes);
    return moved;
}

void free(void* block) noexcept { __libc_free(block); }
}

#endif
