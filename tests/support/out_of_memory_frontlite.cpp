// frontlite with an allocator that has run out: every nothrow array request above 1 MiB fails, as
// it would with memory exhausted, while smaller ones succeed, so the report can still be drawn. An
// end-to-end test pastes a 2 MiB link, clicks, and meets the run-time error report, which must
// name the exact byte count asked for, before the process ends with -1.
#include <cstddef>
#include <new>

#include "frontlite/front_end_window.h"
#include "winlayer/application.h"

void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
    if (bytes > (std::size_t{1} << 20)) return nullptr;
    try {
        return ::operator new[](bytes);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

int main(int, char** argv) {
    winlayer::Application application(argv[0], {&frontlite::frontEndWindow()});
    return application.run(frontlite::frontEndWindow());
}
