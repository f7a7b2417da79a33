/*
 * Keeps at most one installed report in a file-local pointer. fatal hands it the message first and
 * falls back to the stderr text and exit code -1.
 */
#include "core/fatal.h"

#include <cstdio>
#include <cstdlib>

namespace core {
namespace {

FatalReport installedReport = nullptr;

}  // namespace

void installFatalReport(FatalReport report) { installedReport = report; }

void fatal(std::string_view message) {
    if (installedReport) installedReport(message);
    // Reached when no report is installed or the installed one returned, so the process still ends
    // with -1.
    fatalOnStderr(message);
}

void fatalOnStderr(std::string_view message) {
    std::fprintf(stderr, "%.*s%.*s\n", static_cast<int>(fatalReportIntroduction.size()),
                 fatalReportIntroduction.data(), static_cast<int>(message.size()), message.data());
    std::exit(-1);
}

std::string allocationFailureMessage(std::size_t bytes) {
    return "分配 " + std::to_string(bytes) + " 字节内存失败!";
}

}  // namespace core
