// The C++ library's operator new with the size of every failed request recorded for the run-time
// report (failed_request.h says why), and the program's own end on an uncaught exception. A
// program's own: winlayer_program puts them into frontlite and frontdual alone, as on Linux, and
// no library or test that links the backend has its allocation changed by them.
#include <cstdlib>
#include <exception>
#include <new>

#include "winlayer/win32/failed_request.h"

// The replaceable allocation functions that throw; the nothrow, array and aligned forms of the C++
// library call these two or allocate as they do, and its operator delete frees with free().
void* operator new(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    for (;;) {
        if (void* block = std::malloc(bytes)) return block;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) {
            winlayer::win32::recordFailedRequest(bytes);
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
