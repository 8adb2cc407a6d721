#pragma once
// Which files are disk images: the extension decides, in any letter case.

#include <string>

namespace volcat {

// The extension from the last dot, ASCII letters lower-cased; empty without a dot.
std::string LowerCaseExtension(const std::string& name);
// .img, .bkd, .dsk or .hdi.
bool IsImageExtension(const std::string& lowerCaseExtension);

}  // namespace volcat
