/*
 * Turns argv into one Settings value, for either a listing run (scan, extract, show, dump, usage)
 * or a writing run on one image (add, mkdir, delete, move, attr, squeeze, new). ParseCommandLine
 * runs getopt_long over kLongOptions and fills Settings and its WriteRequest as each option
 * arrives. It also records options by name in side lists. After the loop it picks default list
 * names and settles --bin and --koi. It then checks those lists with RefusedWriting,
 * TakeWritingOperands or RefusedOutputs. The first problem found goes into usageError and parsing
 * returns at once, so a caller must check usageError, showUsage and showVersion before trusting
 * any other field.
 */
#include "app/CommandLine.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <optional>
#include <iterator>
#include <string_view>
#include <vector>

#include "output/HostText.h"
#include "readers/CFlpCsidos3.h"

namespace volcat {

namespace {

// Long-only options get codes outside the range of option letters.
constexpr int kUtf8Option = 0x100;
constexpr int kVersionOption = 0x101;
constexpr int kExtractOption = 0x102;
constexpr int kBinOption = 0x103;
constexpr int kJsonOption = 0x104;
constexpr int kHashOption = 0x105;
constexpr int kArchivesOption = 0x106;
constexpr int kShowOption = 0x107;
constexpr int kDumpOption = 0x108;
constexpr int kUsageOption = 0x109;
constexpr int kAddOption = 0x10A;
// kAsOption through kWithContentsOption form a range that ParseCommandLine tests with two
// comparisons to find writing options, after removing the mode-setting codes with IsModeOption. A
// new writing option placed outside this range would escape the writing checks.
constexpr int kAsOption = 0x10B;
constexpr int kIntoOption = 0x10C;
constexpr int kAddressOption = 0x10D;
constexpr int kProtectOption = 0x10E;
constexpr int kOverwriteOption = 0x10F;
constexpr int kGrowOption = 0x110;
constexpr int kDryRunOption = 0x111;
constexpr int kMkdirOption = 0x112;
constexpr int kDeleteOption = 0x113;
constexpr int kNewOption = 0x114;
constexpr int kSizeOption = 0x115;
constexpr int kPagesOption = 0x116;
constexpr int kMoveOption = 0x117;
constexpr int kAttrOption = 0x118;
constexpr int kSqueezeOption = 0x119;
constexpr int kParentsOption = 0x11A;
constexpr int kWithContentsOption = 0x11B;
// --koi sits outside the writing range on purpose: it is tracked by its own flag, because it may
// belong to --add or to --extract.
constexpr int kKoiOption = 0x11C;

// Both short and long forms report the same code: --list and -l both return 'l' from getopt_long,
// because the short string in ParseCommandLine uses the same letters. The all-null last entry ends
// the table for getopt_long, and every loop over it skips that entry by testing name.
const option kLongOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"recursive", no_argument, nullptr, 'r'},
    {"csv", no_argument, nullptr, 'c'},
    {"list", required_argument, nullptr, 'l'},
    {"text", required_argument, nullptr, 't'},
    {"utf8", no_argument, nullptr, kUtf8Option},
    {"version", no_argument, nullptr, kVersionOption},
    {"extract", required_argument, nullptr, kExtractOption},
    {"bin", no_argument, nullptr, kBinOption},
    {"json", no_argument, nullptr, kJsonOption},
    {"hash", no_argument, nullptr, kHashOption},
    {"archives", no_argument, nullptr, kArchivesOption},
    {"show", required_argument, nullptr, kShowOption},
    {"dump", required_argument, nullptr, kDumpOption},
    {"usage", no_argument, nullptr, kUsageOption},
    // Writing: none of these starts with r, c, l, t, b, he or ex, so the
    // abbreviations of the options above still name them alone.
    {"add", required_argument, nullptr, kAddOption},
    {"as", required_argument, nullptr, kAsOption},
    {"into", required_argument, nullptr, kIntoOption},
    {"address", required_argument, nullptr, kAddressOption},
    {"protect", no_argument, nullptr, kProtectOption},
    {"overwrite", no_argument, nullptr, kOverwriteOption},
    {"grow", no_argument, nullptr, kGrowOption},
    {"dry-run", no_argument, nullptr, kDryRunOption},
    {"mkdir", required_argument, nullptr, kMkdirOption},
    {"delete", required_argument, nullptr, kDeleteOption},
    {"new", required_argument, nullptr, kNewOption},
    {"size", required_argument, nullptr, kSizeOption},
    {"pages", required_argument, nullptr, kPagesOption},
    {"move", required_argument, nullptr, kMoveOption},
    {"attr", required_argument, nullptr, kAttrOption},
    {"squeeze", no_argument, nullptr, kSqueezeOption},
    {"parents", no_argument, nullptr, kParentsOption},
    {"with-contents", no_argument, nullptr, kWithContentsOption},
    // With --add or with --extract.
    {"koi", no_argument, nullptr, kKoiOption},
    {nullptr, 0, nullptr, 0},
};

// The name of a long option by its code, with its dashes.
std::string LongName(int code) {
    // Searches by value, so a letter code also finds its long spelling: 'l' gives "--list". A code
    // that no entry has gives an empty string.
    for (const option& entry : kLongOptions)
        if (entry.name && entry.val == code) return std::string("--") + entry.name;
    return {};
}

// getopt_long's own words for what it refused, said once by the caller; argument is
// the command-line word that held it.
std::string RefusedOption(int result, const std::string& argument) {
    // getopt_long puts the offending code or letter in optopt, but only the typed word shows
    // whether the user wrote the long or the short form.
    const bool longForm = argument.starts_with("--");
    // ':' comes back only because the option string starts with ':'. For a long option optopt
    // holds the table's val, so LongName recovers the spelling even when the user typed an
    // abbreviation.
    if (result == ':')
        return longForm ? "option '" + LongName(optopt) + "' requires an argument"
                        : "option requires an argument -- '" + std::string(1, static_cast<char>(optopt)) + "'";
    // Every other refusal arrives as '?'. In short form optopt is the unknown letter itself.
    if (!longForm) return "invalid option -- '" + std::string(1, static_cast<char>(optopt)) + "'";
    // A nonzero optopt on a long form means a known no_argument option was given "=value", for
    // example "--csv=x" gives code 'c' and the message names "--csv".
    if (optopt != 0) return "option '" + LongName(optopt) + "' doesn't allow an argument";
    // optopt is 0, so the word matched no entry or several. The part before '=' is taken; when no
    // '=' exists, find returns npos, npos - 2 is huge, and substr takes the rest. For example,
    // "--ad=1" gives "ad".
    const std::string typed = argument.substr(2, argument.find('=') - 2);
    // Counts the table names that start with the typed prefix: "ad" matches "add" and "address",
    // so the answer is "ambiguous". "zz" matches none, so the answer is "unrecognized".
    const auto matches = std::count_if(std::begin(kLongOptions), std::end(kLongOptions), [&](const option& entry) {
        return entry.name && std::string_view(entry.name).starts_with(typed);
    });
    return matches > 1 ? "option '" + argument + "' is ambiguous" : "unrecognized option '" + argument + "'";
}

// A number in base that is the whole text: no sign, no space, nothing after it.
std::optional<std::uint32_t> WholeNumber(std::string_view text, int base) {
    // from_chars for an unsigned type takes no '+', '-' or leading space, so those fail with an
    // error. A value above 2^32-1 fails with result_out_of_range, not by wrapping.
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    // stop != end refuses trailing text, so "12x" fails even though from_chars read 12. An empty
    // text fails on its own test.
    if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
    return value;
}

// A BK load address: octal with a leading 0, at most 0177777.
std::optional<std::uint16_t> ParseAddress(std::string_view text) {
    // Seven characters is the longest form, "0177777". The leading-0 test refuses "1000", so an
    // address is always written as octal. A bare "0" passes and gives 0.
    if (text.size() < 1 || text.size() > 7 || text.front() != '0') return std::nullopt;
    const std::optional<std::uint32_t> value = WholeNumber(text, 8);
    // The 16-bit limit: "01000" gives 512 and is kept, while "0200000" gives 65536 and is refused,
    // so the cast below never truncates.
    if (!value || *value > 0177777) return std::nullopt;
    return static_cast<std::uint16_t>(*value);
}

// A count of blocks: decimal digits only, 1 to 65535 (every size word of the
// formats VOLCAT makes is 16 bits). A leading 0 is refused: --address reads one
// as octal, and "0400" must not mean 400 here and 256 there.
std::optional<std::int64_t> ParseBlocks(std::string_view text) {
    // Five digits is enough for 65535, so a longer text is refused before parsing.
    // starts_with('0') also refuses "0" itself, though the zero test below would as well.
    if (text.size() > 5 || text.starts_with('0')) return std::nullopt;
    const std::optional<std::uint32_t> value = WholeNumber(text, 10);
    // For example, "1600" gives 1600 and is kept, "65536" passes the length test but exceeds the
    // limit, and "" fails inside WholeNumber.
    if (!value || *value == 0 || *value > 65535) return std::nullopt;
    return *value;
}

// The formats --new makes, in any letter case; "RT11" as well as "RT-11", "AODOS"
// as well as "AO-DOS", "CSIDOS" as well as "CSIDOS3".
std::optional<OsType> ParseNewFormat(std::string text) {
    // The text is taken by value so that it can be upper-cased in place. The unsigned char cast
    // keeps toupper defined for bytes above 127. "rt11" becomes "RT11" and maps to OS_RT11.
    for (char& letter : text) letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (text == "RT-11" || text == "RT11") return OS_RT11;
    if (text == "ANDOS") return OS_ANDOS;
    if (text == "MKDOS") return OS_MKDOS;
    if (text == "AO-DOS" || text == "AODOS") return OS_AODOS;
    if (text == "CSIDOS3" || text == "CSIDOS") return OS_CSIDOS3;
    if (text == "NORD") return OS_NORD;
    return std::nullopt;
}

// The option that sets a writing mode, by its mode.
const char* ModeOption(WriteMode mode) {
    // Gives the spelling used in error messages. kNone and any unlisted mode give "", so messages
    // built from it depend on the mode being set.
    switch (mode) {
    case WriteMode::kAdd: return "--add";
    case WriteMode::kMakeDirectory: return "--mkdir";
    case WriteMode::kDelete: return "--delete";
    case WriteMode::kMove: return "--move";
    case WriteMode::kMark: return "--attr";
    case WriteMode::kSqueeze: return "--squeeze";
    case WriteMode::kNewDisk: return "--new";
    default: return "";
    }
}

// Whether option sets a writing mode.
bool IsModeOption(int option) {
    // These seven codes choose the run's mode. The main loop subtracts them from the writing range
    // so that, for example, --mkdir is not also recorded as a writing option.
    return option == kAddOption || option == kMkdirOption || option == kDeleteOption || option == kNewOption ||
           option == kMoveOption || option == kAttrOption || option == kSqueezeOption;
}

// Whether a writing option given with mode fits it.
bool FitsMode(const std::string& option, WriteMode mode) {
    // Options not named here, such as --koi, fit every mode. --koi is checked separately after the
    // option loop.
    if (option == "--as" || option == "--into") return mode == WriteMode::kAdd || mode == WriteMode::kMove;
    if (option == "--address" || option == "--protect" || option == "--overwrite" || option == "--bin" ||
        option == "--pages")
        return mode == WriteMode::kAdd;
    // --grow and --dry-run act on an existing image, so they fit every writing mode except --new.
    if (option == "--grow" || option == "--dry-run") return mode != WriteMode::kNewDisk;
    if (option == "--size") return mode == WriteMode::kNewDisk;
    if (option == "--parents") return mode == WriteMode::kMakeDirectory;
    if (option == "--with-contents") return mode == WriteMode::kDelete;
    return true;
}

// What is wrong with a writing run's options taken together; empty when nothing.
// given holds each writing option's name, listing the first option of another
// mode the command line holds.
std::string RefusedWriting(const Settings& settings, const std::vector<std::string>& given, const std::string& listing) {
    // The checks run in a fixed order and the first failure wins. A writing option with no mode is
    // reported before a clash with listing options, and clashes come before the --address/--bin
    // and --move tests.
    const WriteRequest& write = settings.write;
    const std::string mode = ModeOption(write.mode);
    if (write.mode == WriteMode::kNone)
        return given.empty() ? "" : given.front() + " needs --add, --mkdir, --delete, --move, --attr, --squeeze or --new";
    // A writing run takes none of the listing options. listing holds only the first one seen, for
    // example "--add f img -r" gives "--add cannot go with -r".
    if (!listing.empty()) return mode + " cannot go with " + listing;
    for (const std::string& option : given)
        if (!FitsMode(option, write.mode)) return mode + " cannot go with " + option;
    // Both set the load address: --address explicitly, and --bin through the header at the start
    // of the file.
    if (write.loadAddress && write.binHeader) return "--address cannot go with --bin: the BK header holds the address";
    // --move needs at least one of the two: a new name, a target directory, or both.
    if (write.mode == WriteMode::kMove && !write.diskName && !write.into)
        return "--move needs --as NEWNAME or --into /DIR";
    return {};
}

// Takes the operands of a writing run: with --add, host files and the image
// last; with --attr, the path and the image; else the image. Answers what is
// wrong, or empty.
std::string TakeWritingOperands(std::vector<std::string> operands, Settings& settings) {
    // The mode and its path or mark were already stored while options were parsed. Here the
    // remaining operands are split between host files, an image path, and the --attr path.
    WriteRequest& write = settings.write;
    const std::string mode = ModeOption(write.mode);
    if (write.mode == WriteMode::kAdd) {
        if (operands.empty()) return mode + " needs an IMAGE operand";
        // The last operand is always the image. Each earlier operand joins the host files after
        // the value of every --add, so "--add a b c img" gives hostFiles a, b, c.
        settings.startFolder = FixUpFolderOperand(operands.back());
        write.hostFiles.insert(write.hostFiles.end(), operands.begin(), operands.end() - 1);
        // The count includes the files from --add itself: "--add x --as NAME img" passes with one
        // file, and "--add x y --as NAME img" is refused.
        if (write.diskName && write.hostFiles.size() != 1) return "--as names one file: give --add exactly one";
        return {};
    }
    // --attr's value was the mark, so its target path comes from the first operand instead. It
    // must be an image path starting at the root, just as option values are checked in
    // ParseCommandLine.
    if (write.mode == WriteMode::kMark) {
        if (operands.size() < 2) return "--attr needs /PATH/NAME and IMAGE operands";
        if (!operands.front().starts_with('/'))
            return "'" + operands.front() + "' is no path in the image: --attr takes one that starts with \"/\"";
        write.pathInImage = operands.front();
        operands.erase(operands.begin());
    }
    // Every other mode takes exactly one operand, the image. Its path was already given as the
    // value of --mkdir, --delete or --move, or is not needed.
    if (operands.empty()) return mode + " needs an IMAGE operand";
    if (operands.size() > 1) return "extra operand '" + operands[1] + "'";
    settings.startFolder = FixUpFolderOperand(operands.front());
    return {};
}

// --attr's mark: +p, -p, +h or -h.
bool ParseMark(std::string_view text, WriteRequest& write) {
    // Exactly two characters: "+p" sets protection, "-h" clears hidden. "+x", "p" and "+pp" are
    // all refused, and write is left unchanged.
    if (text.size() != 2 || (text[0] != '+' && text[0] != '-') || (text[1] != 'p' && text[1] != 'h')) return false;
    write.markOn = text[0] == '+';
    write.mark = text[1] == 'p' ? FileMark::kProtected : FileMark::kHidden;
    return true;
}

// --usage writes its records to standard output and no list; --show and --dump
// write one file each, in one form. output holds -l, -t, -c, --utf8, --show and
// --dump as given.
std::string RefusedOutputs(const Settings& settings, const std::vector<std::string>& output) {
    // Only the first output option is named: "--usage -c" gives "--usage cannot go with -c".
    if (settings.diskUsage && !output.empty()) return "--usage cannot go with " + output.front();
    const auto show = std::find(output.begin(), output.end(), "--show");
    const auto dump = std::find(output.begin(), output.end(), "--dump");
    // The message follows the order given, because output keeps command-line order. "--dump /A
    // --show /B" names --dump first.
    if (show != output.end() && dump != output.end())
        return show < dump ? "--show cannot go with --dump" : "--dump cannot go with --show";
    return {};
}

// Used only when no folder operand is given.
std::string CurrentFolder() {
    // getcwd fails with ERANGE while the path does not fit. The buffer then doubles, 4096 to 8192
    // to 16384, until it fits. Any other failure falls back to ".".
    std::vector<char> buffer(4096);
    while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
        if (errno != ERANGE) return ".";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

}  // namespace

// Reads options first, then operands. usageError is set on the first refusal and the function
// returns at once, so the other fields may be only partly filled when it is set. showUsage and
// showVersion also return early, before any operand or combination check.
Settings ParseCommandLine(int argc, char** argv) {
    Settings settings;
    // Records whether -l named the list file, so the default name chosen after the loop never
    // overrides a name the user gave.
    bool listNamed = false;
    // The first option of a listing, extraction, --usage, --show or --dump run, and
    // every writing option, by name: a writing run takes none of the former.
    std::string listing;
    // Holds writing option names (plus --bin) in the order given. After the loop it feeds
    // RefusedWriting, which checks them against the chosen mode.
    std::vector<std::string> writing;
    WriteRequest& write = settings.write;
    // Repeating --add is allowed and collects more files. Any other repeat, or a second, different
    // mode, is refused, for example "--mkdir /A --delete /B" gives "--mkdir cannot go with
    // --delete".
    const auto setMode = [&](WriteMode mode) {
        if (write.mode != WriteMode::kNone && (write.mode != mode || mode != WriteMode::kAdd)) {
            settings.usageError = write.mode == mode ? std::string("volcat: ") + ModeOption(mode) + " is given twice"
                                                     : std::string("volcat: ") + ModeOption(write.mode) +
                                                           " cannot go with " + ModeOption(mode);
            return false;
        }
        write.mode = mode;
        return true;
    };
    // Options that take one value: a second one would silently win over the first.
    std::vector<int> oneValueGiven;
    // -l, -t, -c, --utf8, --show and --dump by name, in the order given: --usage
    // takes none of them, and --show and --dump not each other.
    std::vector<std::string> outputOptions;
    // --koi converts texts: those added with --add, or those --extract writes.
    bool koiGiven = false;
    optind = 0;  // full re-initialisation of glibc's parser
    opterr = 0;  // a refused option is said once, by the program, before it ends
    // Reset by both lines above before the loop, so the function can be called more than once in a
    // process and getopt_long prints nothing itself.
    int option = 0;
    // The leading ":" tells a missing argument (':') from an unknown option ('?').
    while ((option = getopt_long(argc, argv, ":hrcl:t:", kLongOptions, nullptr)) != -1) {
        // --bin and --koi are missing from this list because they are valid in writing runs too.
        // They are settled after the loop, once the mode is known.
        const bool listingOption = option == 'r' || option == 'c' || option == 'l' || option == 't' ||
                                   option == kUtf8Option || option == kExtractOption || option == kJsonOption ||
                                   option == kHashOption || option == kArchivesOption || option == kShowOption ||
                                   option == kDumpOption || option == kUsageOption;
        // Only the first listing option is kept. Codes below 0x100 are short letters and are shown
        // as "-r"; the rest get their long spelling.
        if (listingOption && listing.empty()) listing = option < 0x100 ? std::string("-") + static_cast<char>(option) : LongName(option);
        // Examples: --as, --grow and --parents are recorded here. --delete and --squeeze set modes
        // and are not. --add is below the range.
        const bool writingOption = option >= kAsOption && option <= kWithContentsOption && !IsModeOption(option);
        if (writingOption || option == kBinOption) writing.push_back(LongName(option));
        // A repeat of one of these is refused as soon as it is seen. -l and -t are not in this
        // list, so for them the last value given wins.
        const bool oneValue = option == kAsOption || option == kIntoOption || option == kAddressOption ||
                              option == kSizeOption || option == kPagesOption;
        if (oneValue && std::find(oneValueGiven.begin(), oneValueGiven.end(), option) != oneValueGiven.end()) {
            settings.usageError = "volcat: " + LongName(option) + " is given twice";
            return settings;
        }
        if (oneValue) oneValueGiven.push_back(option);
        if (option == 'l' || option == 't' || option == 'c' || option == kUtf8Option || option == kShowOption ||
            option == kDumpOption)
            outputOptions.push_back(option < 0x100 ? std::string("-") + static_cast<char>(option) : LongName(option));
        // A path inside an image starts at its root; anything else is most likely the
        // next option taken as the path ("--dump --bin /P IMAGE").
        const bool pathOption = option == kShowOption || option == kDumpOption || option == kMkdirOption ||
                                option == kDeleteOption || option == kIntoOption || option == kMoveOption;
        // All six options require an argument, so optarg is set here. "--dump --bin /P IMAGE"
        // makes "--bin" the path, and it is refused by this test.
        if (pathOption && !std::string_view(optarg).starts_with('/')) {
            settings.usageError = "volcat: " + ShownOnConsole("'" + std::string(optarg) + "' is no path in the image: " +
                                                              LongName(option) + " takes one that starts with \"/\"");
            return settings;
        }
        switch (option) {
        // Returns before operands or combinations are looked at, so "-h" with any other options
        // still just shows the help.
        case 'h': settings.showUsage = true; return settings;
        case 'r': settings.recursiveScan = true; break;
        case 'c': settings.csvMode = true; break;
        case 'l':
            settings.listFileName = optarg;
            listNamed = true;
            break;
        case 't': settings.textFileName = optarg; break;
        case kUtf8Option: settings.outputEncoding = OutputEncoding::Utf8Lf; break;
        case kVersionOption: settings.showVersion = true; return settings;
        case kExtractOption:
            settings.extractFiles = true;
            settings.extractFolder = optarg;
            break;
        case kBinOption: settings.binHeaders = true; break;
        case kJsonOption: settings.jsonLines = true; break;
        case kHashOption: settings.contentHashes = true; break;
        case kArchivesOption: settings.listArchives = true; break;
        case kUsageOption: settings.diskUsage = true; break;
        case kShowOption:
        case kDumpOption:
            // One field holds both requests, so the later of --show and --dump would decide it.
            // RefusedOutputs refuses that pair after the loop.
            settings.fileOnOutput =
                option == kShowOption ? Settings::FileOnOutput::kText : Settings::FileOnOutput::kBytes;
            settings.pathInImage = optarg;
            break;
        case kAddOption:
            if (!setMode(WriteMode::kAdd)) return settings;
            // The value of each --add is the first of its host files. Further files come from the
            // operands in TakeWritingOperands.
            write.hostFiles.emplace_back(optarg);
            break;
        case kMkdirOption:
        case kDeleteOption:
        case kMoveOption:
            if (!setMode(option == kMkdirOption    ? WriteMode::kMakeDirectory
                         : option == kDeleteOption ? WriteMode::kDelete
                                                   : WriteMode::kMove))
                return settings;
            write.pathInImage = optarg;
            break;
        case kAttrOption:
            if (!setMode(WriteMode::kMark)) return settings;
            // setMode runs before the mark is read, so a second --attr is reported as a repeat
            // even when its mark is valid.
            if (ParseMark(optarg, write)) break;
            settings.usageError = "volcat: " + ShownOnConsole("invalid mark '" + std::string(optarg) +
                                                              "': +p or -p (protected), +h or -h (hidden)");
            return settings;
        case kSqueezeOption:
            if (!setMode(WriteMode::kSqueeze)) return settings;
            break;
        case kParentsOption: write.parents = true; break;
        case kWithContentsOption: write.withContents = true; break;
        case kKoiOption: koiGiven = true; break;
        case kNewOption:
            if (!setMode(WriteMode::kNewDisk)) return settings;
            // setMode has already recorded kNewDisk, so an unknown format still returns with the
            // mode set and usageError filled.
            if (const auto format = ParseNewFormat(optarg)) {
                write.newFormat = *format;
                break;
            }
            settings.usageError = "volcat: " + ShownOnConsole("--new makes RT-11, ANDOS, MKDOS, AO-DOS, CSIDOS3 or NORD disks, not '" +
                                                              std::string(optarg) + "'");
            return settings;
        case kAsOption: write.diskName = optarg; break;
        case kIntoOption: write.into = optarg; break;
        case kAddressOption:
            if (const auto address = ParseAddress(optarg)) {
                write.loadAddress = address;
                break;
            }
            settings.usageError = "volcat: " + ShownOnConsole("invalid address '" + std::string(optarg) +
                                                              "': octal with a leading 0, 0 to 0177777");
            return settings;
        case kSizeOption:
            if (const auto blocks = ParseBlocks(optarg)) {
                write.newBlocks = *blocks;
                break;
            }
            settings.usageError = "volcat: " + ShownOnConsole("invalid size '" + std::string(optarg) +
                                                              "': a count of blocks in decimal, 1 to 65535, with no leading 0");
            return settings;
        case kPagesOption:
            // Csidos3PageCode comes from the CSIDOS3 reader header. Any result that tests false is
            // refused. The result itself is stored, not a value taken out of it.
            if (const auto pages = Csidos3PageCode(optarg)) {
                write.pages = pages;
                break;
            }
            settings.usageError = "volcat: " + ShownOnConsole("invalid pages '" + std::string(optarg) +
                                                              "': P0-P1 or P0:P1, pages 0 to 7");
            return settings;
        case kProtectOption: write.protect = true; break;
        case kOverwriteOption: write.overwrite = true; break;
        case kGrowOption: write.grow = true; break;
        case kDryRunOption: write.dryRun = true; break;
        default:
            // The option letter alone may be a control character or a byte that is not UTF-8.
            settings.usageError = "volcat: " + ShownOnConsole(RefusedOption(option, argv[optind - 1]));
            return settings;
        }
    }
    // A name given with -l wins in any order; else --json's name wins over -c's.
    if (!listNamed) settings.listFileName = settings.jsonLines ? "Files.jsonl" : settings.csvMode ? "Files.csv" : "Files.lst";
    // --bin alone belongs to --extract; with a writing mode it is that mode's.
    if (write.mode == WriteMode::kNone) writing.erase(std::remove(writing.begin(), writing.end(), "--bin"), writing.end());
    // The flag for headers on added files is set only in an --add run. In other runs binHeaders
    // stays a listing flag for --extract.
    write.binHeader = write.mode == WriteMode::kAdd && settings.binHeaders;
    // The same --koi means two things: encode the UTF-8 texts being added, or have --extract write
    // texts as UTF-8. Any other writing mode, or a run with neither, is refused.
    if (koiGiven) {
        if (write.mode == WriteMode::kAdd) {
            write.koi = true;
        } else if (write.mode == WriteMode::kNone && settings.extractFiles) {
            settings.textsAsUtf8 = true;
        } else {
            settings.usageError = write.mode == WriteMode::kNone
                                      ? "volcat: --koi needs --add or --extract"
                                      : std::string("volcat: ") + ModeOption(write.mode) + " cannot go with --koi";
            return settings;
        }
    }
    // A listing run takes at most one operand, the folder or image. argv[optind + 1] is the first
    // extra one. Writing runs count their operands in TakeWritingOperands instead.
    if (write.mode == WriteMode::kNone && argc - optind > 1) {
        settings.usageError = "volcat: " + ShownOnConsole("extra operand '" + std::string(argv[optind + 1]) + "'");
        return settings;
    }
    // This runs for listing runs too: with no mode, it is what refuses stray writing options such
    // as "--as X".
    if (const std::string refused = RefusedWriting(settings, writing, listing); !refused.empty()) {
        settings.usageError = "volcat: " + refused;
        return settings;
    }
    if (write.mode != WriteMode::kNone) {
        // Writing runs end here whether the operands are valid or not, so RefusedOutputs and the
        // default folder below apply only to listing runs. Operand messages pass through
        // ShownOnConsole because they quote user text.
        const std::string refused = TakeWritingOperands(std::vector<std::string>(argv + optind, argv + argc), settings);
        if (!refused.empty()) settings.usageError = "volcat: " + ShownOnConsole(refused);
        return settings;
    }
    if (const std::string refused = RefusedOutputs(settings, outputOptions); !refused.empty()) {
        settings.usageError = "volcat: " + refused;
        return settings;
    }
    // With no operand the scan starts in the current folder. The operand goes through the same
    // quote stripping as an image path does.
    settings.startFolder = FixUpFolderOperand(optind < argc ? std::string(argv[optind]) : CurrentFolder());
    return settings;
}

// Gives warnings, not errors: the run goes on, and the caller decides how to show these lines.
std::vector<std::string> OptionsWithoutEffect(const Settings& settings) {
    std::vector<std::string> notes;
    if (settings.contentHashes && !settings.jsonLines) notes.push_back("volcat: --hash has no effect without --json");
    // With a writing mode, --bin is the --add header flag and has already been checked by
    // RefusedWriting, so it is not mentioned here.
    if (settings.binHeaders && !settings.extractFiles && settings.write.mode == WriteMode::kNone) notes.push_back("volcat: --bin has no effect without --extract");
    return notes;
}

// Removes stray quote characters from the ends of a path operand.
std::string FixUpFolderOperand(std::string operand) {
    // Only the exact two-character ending quote-then-space is cut. A lone trailing space is kept.
    if (operand.size() >= 2 && operand.ends_with("\" ")) operand.resize(operand.size() - 2);
    while (!operand.empty() && operand.back() == '"') operand.pop_back();
    const auto firstKept = operand.find_first_not_of('"');
    // When the text is empty or all quotes, find_first_not_of gives npos and the whole remainder
    // is erased, giving an empty string.
    operand.erase(0, firstKept == std::string::npos ? operand.size() : firstKept);
    return operand;
}

// Returns one string literal with static storage, so the pointer stays valid for the whole
// program. The comment inside it marks where the text for the original -r, -c, -l and -t options
// ends.
const char* UsageText() {
    return "VOLCAT v1.0 Создание списка содержимого образов дискет БК и запись на них (файлы, каталоги, удаление, новые диски).\n"
           "Использование:\n"
           "VOLCAT -h | --help\n"
           "  Вывод этой справки.\n"
           "VOLCAT [-r][-lИмя_файла][-tИмя_файла][Путь]\n"
           "  Все параметры являются необязательными.\n"
           "-r (--recursive) - искать образы так же и во вложенных подкаталогах,\n"
           "  по умолчанию поиск только в заданном каталоге.\n"
           "-c (--csv) - на выходе создавать таблицу,\n"
           "  по умолчанию создается список.\n"
           "-lИмя_файла (--list Имя_файла) - задать имя файла полного списка,\n"
           "  по умолчанию Files.lst или Files.csv в режиме csv\n"
           "-tИмя_файла (--text Имя_файла) - задать имя файла краткого списка,\n"
           "  по умолчанию Files.txt\n"
           "Путь - путь к директории в которой находятся образы.\n"
           "Если путь не указан, то берётся текущая директория.\n"
           "Файлы полного списка и краткого списка создаются всегда в\n"
           "текущей директории.\n"
           // Options the usage text above does not know.
           "--utf8 - создавать оба файла в кодировке UTF-8 с концом строки LF,\n"
           "  по умолчанию кодовая страница 1251 с концом строки CR LF.\n"
           "--version - вывести версию программы.\n"
           "--extract Каталог - записать файлы из образов в Каталог:\n"
           "  Каталог/папка образа/имя образа/путь в образе/имя файла.\n"
           "--bin - вместе с --extract: записывать перед каждым файлом\n"
           "  заголовок БК (адрес загрузки и длина).\n"
           "--koi - вместе с --extract: тексты БК записывать в UTF-8 с LF,\n"
           "  как их выводит --show; не текст - как есть (с сообщением).\n"
           "--json - вместо полного списка или таблицы создавать JSON Lines\n"
           "  (UTF-8, LF, объект на строку), по умолчанию Files.jsonl.\n"
           "--hash - вместе с --json: добавлять к каждому файлу SHA-256\n"
           "  его данных, как их записывает --extract без --bin.\n"
           "--archives - описывать и образы внутри архивов .zip, .7z, .rar, .tar\n"
           "  (.tar.gz, .tgz, .tar.bz2, .tar.xz, .tar.zst) как папки с их содержимым,\n"
           "  и сжатые образы (.dsk.gz, .bz2, .xz, .zst) как папки с одним образом.\n"
           "Путь может быть и файлом образа (с --archives и архивом):\n"
           "  тогда описывается только он.\n"
           "Имя_файла - (минус) - вывести этот список в стандартный вывод;\n"
           "  так можно только с одним из двух списков.\n"
           "--show /ПУТЬ/ИМЯ Образ - вывести файл образа как текст в UTF-8\n"
           "  (путь как в списке: /F:/FOCAL/E.DOC), списки не создаются.\n"
           "--dump /ПУТЬ/ИМЯ Образ - вывести байты файла образа, как их\n"
           "  записывает --extract (с --bin и с заголовком БК).\n"
           "--usage - вместо списков вывести в стандартный вывод по строке\n"
           "  на каждый диск: формат, размер, файлы, занято и свободно блоков,\n"
           "  места в каталоге и найденные неполадки (с --json - JSON);\n"
           "  код выхода 3, если неполадки есть.\n"
           "--add Файл|Папка [Файл|Папка...] Образ - добавить файлы на диск RT-11,\n"
           "  ANDOS, MKDOS, AO-DOS, CSIDOS3 или NORD (все вместе - одно\n"
           "  изменение): --as ИМЯ - имя на диске (с одним --add),\n"
           "  --into /КАТАЛОГ - куда, --address АДРЕС - адрес загрузки\n"
           "  (восьмеричный, с 0 впереди; по умолчанию 01000),\n"
           "  --bin - файл начинается с заголовка БК, --protect - защитить,\n"
           "  --overwrite - заменить файл с тем же именем (его адрес загрузки\n"
           "  сохраняется, если не задан --address или --bin).\n"
           "  --pages P0-P1 или P0:P1 - страницы памяти БК-0011М (0-7), куда\n"
           "  грузится файл (только CSIDOS3; без него биты 0-6 байта 13 - нули,\n"
           "  с --overwrite - как у заменяемого файла).\n"
           "  Папка добавляется каталогом с тем же именем со всем содержимым\n"
           "  (имена по порядку байтов, скрытые тоже); файлы, которые не\n"
           "  помещаются, перечисляются, и диск не меняется.\n"
           "  --koi - файлы - тексты UTF-8: записать в кодировке БК с CR LF\n"
           "  (на RT-11 - КОИ-7 с SO/SI и ^Z в конце).\n"
           "Путь в образе начинается с /; на RT-11 и ANDOS буквы пути\n"
           "  (латинские и русские) сравниваются без учёта регистра.\n"
           "--mkdir /ПУТЬ/ИМЯ [--parents] Образ - создать каталог (с --parents -\n"
           "  и недостающие родительские; существующий - не ошибка).\n"
           "--delete /ПУТЬ/ИМЯ [--with-contents] Образ - удалить файл или пустой\n"
           "  каталог (с --with-contents - каталог со всем содержимым).\n"
           "--move /ПУТЬ/ИМЯ [--as НОВОЕ_ИМЯ] [--into /КАТАЛОГ] Образ -\n"
           "  переименовать или перенести в другой каталог (данные на месте).\n"
           "--attr +p|-p|+h|-h /ПУТЬ/ИМЯ Образ - защитить, снять защиту,\n"
           "  скрыть, показать файл (где формат это умеет).\n"
           "--squeeze Образ - сжать диск RT-11, MKDOS, AO-DOS или NORD: файлы\n"
           "  сдвигаются к началу, свободное место - одна область; байты\n"
           "  удалённых файлов при этом затираются.\n"
           "NORD (вариант 20) меняется так, как его меняет сам NORD-BK10 2.11,\n"
           "  и в логических дисках (/F:/...); удалённый каталог отдаёт свои\n"
           "  записи родительскому; --protect, пустые файлы и --new NORD\n"
           "  отклоняются (так NORD не наблюдался).\n"
           "--grow - вместе с ними: дополнить обрезанный образ нулевыми\n"
           "  блоками до размера из его заголовка.\n"
           "--dry-run - вместе с ними: вывести план, ничего не записывая.\n"
           "--new ФОРМАТ [--size БЛОКОВ] Образ - создать чистый диск RT-11,\n"
           "  ANDOS, MKDOS, AO-DOS или CSIDOS3 (по умолчанию 1600 блоков;\n"
           "  AO-DOS и CSIDOS3 - только 1600); файл не заменяется.\n"
           "  AO-DOS: диск и каждое изменение - как их делает сама AO-DOS 2.10;\n"
           "  пустой файл и непустой каталог - отказ.\n"
           "  БЛОКОВ - десятичное число без 0 впереди (0 впереди означает\n"
           "  восьмеричное число только в --address).\n"
           "  Образ меняется целиком или никак: изменение пишется в копию,\n"
           "  проверяется чтением и только тогда заменяет образ.\n"
           "  Код выхода 2 - отказ, 3 - копия не прошла проверку.\n";
}

}  // namespace volcat
