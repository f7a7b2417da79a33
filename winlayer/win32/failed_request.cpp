#include "winlayer/win32/failed_request.h"

#include <cstdlib>
#include <exception>

#include "core/fatal.h"

namespace winlayer::win32 {
namespace {

// The window's one thread is the only one that allocates and reads it back.
std::size_t failedRequest = 0;

}  // namespace

std::size_t lastFailedRequest() { return failedRequest; }

void reportFailedRequest(std::size_t bytes) { core::fatal(core::allocationFailureMessage(bytes)); }

}  // namespace winlayer::win32

// The replaceable allocation functions that throw; the nothrow, array and aligned forms of the C++
// library call these two or allocate as they do, and its operator delete frees with free().
void* operator new(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    for (;;) {
        if (void* block = std::malloc(bytes)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) {
            winlayer::win32::failedRequest = bytes;
            throw std::bad_alloc();
        }
        handler();
    }
}

void* operator new[](std::size_t bytes) { return ::operator new(bytes); }

// What std::terminate does in these programs: GCC's default prints the exception's demangled type
// on standard error, which a window program does not have, and brings the demangler into each
// .exe (45 KiB). Defined here, the C++ library's own is never linked. A std::bad_alloc that no
// window procedure caught (one thrown while the program starts) still ends in the report.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    try {
        if (const std::exception_ptr thrown = std::current_exception())
            std::rethrow_exception(thrown);
    } catch (const std::bad_alloc&) {
        winlayer::win32::reportFailedRequest(winlayer::win32::lastFailedRequest());
    } catch (...) {
    }
    std::abort();
}
}  // namespace __gnu_cxx
