#pragma once
// --add, --mkdir, --delete and --new: one change to the one image operand; no list
// is written, and a run that succeeds says nothing (--dry-run prints its plan).

#include "app/Settings.h"
#include "write/ImageChange.h"

namespace volcat {

// Answers the exit code: 0 done, 2 refused or failed, 3 not verified; the image
// is unchanged unless the answer is 0.
int RunWriting(const Settings& settings, const WriteHooks& hooks);

}  // namespace volcat
