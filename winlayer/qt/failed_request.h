// The size of the last request for memory that failed, wherever it was made: the toolkit's own
// containers ask malloc directly and throw std::bad_alloc without a size (qBadAlloc after a null
// from malloc), so the size is taken where every request passes, in malloc, calloc and realloc.
// Those forward to the C library's allocator unchanged; only a null answer is recorded.
//
// A std::bad_alloc that no failed request caused (std::bad_array_new_length for an array whose
// size overflows) names the last request that failed before it, or 0 when none has. Nothing is
// recorded in a build with AddressSanitizer, whose allocator must own malloc: there the report
// names 0 bytes ("分配 0 字节内存失败!"), which stands for "not known".
#pragma once

#include <cstddef>

namespace winlayer::qt {

// 0 when no request has failed.
std::size_t lastFailedRequest();

}  // namespace winlayer::qt
