// The one way this system reports a failure: a run-time error report that ends the process
// with exit code -1. The core only names the failure; the window layer installs the report that
// shows it, so the core stays free of windows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// What the report shows, whoever shows it: a box captioned "错误" whose text is the
// introduction followed by the failure, e.g. "运行时出错!\n\n错误信息：载入启动窗口失败".
inline constexpr std::string_view fatalReportCaption = "错误";
inline constexpr std::string_view fatalReportIntroduction = "运行时出错!\n\n错误信息：";

// Must not return. Until one is installed the message goes to stderr.
using FatalReport = void (*)(std::string_view message);

void installFatalReport(FatalReport report);
[[noreturn]] void fatal(std::string_view message);
// The report's text on stderr, then the end with -1: where no window can show it (no toolkit
// yet, or the report's own box failed). Takes no memory, so it also serves when none is left.
[[noreturn]] void fatalOnStderr(std::string_view message);

// "分配 N 字节内存失败!", with N always the unsigned size asked for.
std::string allocationFailureMessage(std::size_t bytes);

}  // namespace core
