// The size of the last request for memory that failed, wherever it was made, for the run-time
// report's "分配 N 字节内存失败!". This is what the program's own malloc is for: the toolkit's
// containers ask malloc directly and throw std::bad_alloc without a size (qBadAlloc after a null
// from malloc), so the size is taken where every request passes, in malloc, calloc and realloc
// (recording_allocator.cpp). Those forward to the C library's allocator unchanged; only a null
// answer is recorded. They are linked into the two programs alone, through winlayer_program, and
// into the test that checks the sizes the report names: a static library that replaced malloc
// would change every binary linked with it.
//
// A std::bad_alloc that no failed request caused (std::bad_array_new_length for an array whose
// size overflows) names the last request that failed before it, or 0 when none has. Nothing is
// recorded in a binary without the replacement, nor with AddressSanitizer, whose allocator must
// own malloc: there the report names 0 bytes ("分配 0 字节内存失败!"), which stands for "not known".
#pragma once

#include <cstddef>

namespace winlayer::qt {

// 0 when no request has failed.
std::size_t lastFailedRequest();
void recordFailedRequest(std::size_t bytes) noexcept;

}  // namespace winlayer::qt
