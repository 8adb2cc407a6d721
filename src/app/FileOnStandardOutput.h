#pragma once
// --show PATH and --dump PATH: one file of the one image operand on standard
// output, as text or as bytes; no list is written.

#include "app/Settings.h"

namespace volcat {

// Answers the exit code: 0 when the whole file was written; 2 when the image
// operand is no image file, or the path names no file of it (or a directory);
// 3 when the image cannot be read or the file only in part (what could be read
// is written all the same).
int WriteFileOfImage(const Settings& settings);

}  // namespace volcat
