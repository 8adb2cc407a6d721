#pragma once
// Shared pieces of the end-to-end tests: expected lines as bytes.

#include <string>

#include "support/TempDir.h"
#include "support/VolcatRunner.h"

namespace volcat::test {

inline const std::string kSeparator(73, '-');

// Expected output: "\n" becomes CR LF; everything else is the exact bytes.
inline std::string Expected(const std::string& text) { return Crlf(text); }

}  // namespace volcat::test
