#include "winlayer/win32/failed_request.h"

#include "core/fatal.h"

namespace winlayer::win32 {
namespace {

// The window's one thread is the only one that allocates and reads it back.
std::size_t failedRequest = 0;

}  // namespace

std::size_t lastFailedRequest() { return failedRequest; }

void recordFailedRequest(std::size_t bytes) noexcept { failedRequest = bytes; }

void reportFailedRequest(std::size_t bytes) { core::fatal(core::allocationFailureMessage(bytes)); }

}  // namespace winlayer::win32
