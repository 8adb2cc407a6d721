#pragma once
// The exit codes of a run.

namespace volcat {

constexpr int kExitOk = 0;
// The usage text was shown.
constexpr int kExitUsage = 1;
// An output could not be created or written, or a name was refused.
constexpr int kExitOutputFailed = 2;
// A library the options need (libarchive for --archives, libcrypto for --hash)
// could not be loaded: nothing was written.
constexpr int kExitLibraryMissing = 2;
// The command line was wrong (an unknown option, a missing argument, a second
// operand): nothing was written.
constexpr int kExitUsageError = 2;
// The start folder or file operand could not be read, and nothing was written;
// or the run finished without all it was asked, because the host refused a
// folder, an image or an archive.
constexpr int kExitIncomplete = 3;
// After SIGINT, SIGTERM or SIGHUP, and when the reader of a pipe goes away
// (SIGPIPE, or EPIPE on standard output), the process ends with 128 + the
// signal's number.

}  // namespace volcat
