#pragma once
// Options in the GNU manner (getopt_long): "hrcl:t:", their five long forms and
// the long-only options; permuted operands, abbreviations, "--". An unknown or
// ambiguous option, a missing argument or a second operand is a usage error: the
// run must not go on to do something other than what was asked.

#include <string>
#include <vector>

#include "app/Settings.h"

namespace volcat {

// Parses argv; stops at -h/--help with showUsage set, at --version, or at the
// first usage error with usageError set. startFolder holds the operand after the
// quote fix-ups, or the current folder when there is none.
Settings ParseCommandLine(int argc, char** argv);

// One line for each option given that does nothing without another.
std::vector<std::string> OptionsWithoutEffect(const Settings& settings);

// The folder operand as a shell on another system may pass it: a trailing quote
// and space is cut, then quotes are stripped from the end and from the start.
std::string FixUpFolderOperand(std::string operand);

// The thirteen strings of the usage text, then a line or two for each option
// that came after them.
const char* UsageText();

}  // namespace volcat
