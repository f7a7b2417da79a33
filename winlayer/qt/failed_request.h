// The size of the last request for memory that failed, wherever it was made: the toolkit's own
// containers ask malloc directly and throw std::bad_alloc without a size (qBadAlloc after a null
// from malloc), so the size is taken where every request passes, in malloc, calloc and realloc.
// Those forward to the C library's allocator unchanged; only a null answer is recorded.
//
// Not recorded in a build with AddressSanitizer, whose allocator must own malloc: there the size
// is 0, which the run-time error report then shows as "分配 0 字节内存失败!".
#pragma once

#include <cstddef>

namespace winlayer::qt {

// 0 when no request has failed.
std::size_t lastFailedRequest();

}  // namespace winlayer::qt
