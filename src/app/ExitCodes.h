#pragma once
// The exit codes of a run.

namespace volcat {

constexpr int kExitOk = 0;
// The usage text was shown.
constexpr int kExitUsage = 1;
// An output could not be created or written, or a name was refused.
constexpr int kExitOutputFailed = 2;
// The run finished but could not do all it was asked (a start folder that
// cannot be entered).
constexpr int kExitIncomplete = 3;
// After SIGINT, SIGTERM or SIGHUP, and when the reader of a pipe goes away
// (SIGPIPE, or EPIPE on standard output), the process ends with 128 + the
// signal's number.

}  // namespace volcat
