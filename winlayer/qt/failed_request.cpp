#include "winlayer/qt/failed_request.h"

#include <atomic>

namespace winlayer::qt {
namespace {

// Relaxed: only the thread that failed reads it back, in its own report.
std::atomic<std::size_t> failedRequest{0};

}  // namespace

std::size_t lastFailedRequest() { return failedRequest.load(std::memory_order_relaxed); }

void recordFailedRequest(std::size_t bytes) noexcept {
    failedRequest.store(bytes, std::memory_order_relaxed);
}

}  // namespace winlayer::qt
