#pragma once
// Options in the GNU manner (getopt_long): "hrcl:t:", their five long forms and
// the long-only --utf8, --version, --extract and --bin; permuted operands, abbreviations, "--". Unknown options and missing arguments
// are reported by getopt_long on stderr and otherwise ignored.

#include <string>

#include "app/Settings.h"

namespace volcat {

// Parses argv; stops at -h/--help with showUsage set, or at --version. startFolder holds the first
// operand after the quote fix-ups, or the current folder when there is none.
Settings ParseCommandLine(int argc, char** argv);

// The folder operand as a shell on another system may pass it: a trailing quote
// and space is cut, then quotes are stripped from the end and from the start.
std::string FixUpFolderOperand(std::string operand);

// The thirteen strings of the usage text, then a line or two for each option
// that came after them.
const char* UsageText();

}  // namespace volcat
