/*
 * Unit tests of the command-line parser. Each test builds argument lists and runs them through
 * Parse, which turns them into a null-terminated argv for ParseCommandLine. The tests then check
 * fields of the returned Settings: the listing options, extraction, JSON lines, --show and --dump,
 * and the writing modes held in Settings::write. Refused combinations are checked through the
 * one-line usageError the parser leaves. Most tests walk a table of cases in a loop and tag each
 * failed expectation with the arguments, so the failing row can be found. OptionsWithoutEffect,
 * FixUpFolderOperand and UsageText are checked directly on their results.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace volcat::test {
namespace {

// The vector is taken by value and only read after the insert, so the char pointers gathered from
// it stay valid until ParseCommandLine returns.
Settings Parse(std::vector<std::string> arguments) {
    // argv[0] is the program's name, as a real invocation passes it, so the first option the
    // parser sees sits at index 1.
    arguments.insert(arguments.begin(), "volcat");
    std::vector<char*> argv;
    // data() on a non-const std::string yields a writable char*, which is what argv's type asks
    // for.
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::opterr = 0;  // the parser's own messages are the end-to-end tests' business
    // argc counts the arguments without the terminating null pointer, so {"dir"} gives argc 2 and
    // argv {"volcat", "dir", nullptr}.
    return ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data());
}

// One row of the Options table: the arguments, then the flags and the three names the parse must
// produce.
struct Case {
    std::vector<std::string> arguments;
    bool recursive, csv, usage;
    std::string list, text, folder;
};

// The rows cover short options with the argument attached ("-la.lst"), long options with "=" or a
// separate argument, unique prefixes ("--rec", "--cs", "--li") and an option after the operand
// ("dir", "-r"). They also cover "--" ending the options, so "-r" becomes the folder, and quote
// marks left around the folder operand.
TEST(CommandLine, Options) {
    const std::vector<Case> cases = {
        {{"dir"}, false, false, false, "Files.lst", "Files.txt", "dir"},
        {{"-l", "a.lst", "-c", "dir"}, false, true, false, "a.lst", "Files.txt", "dir"},
        {{"-c", "-l", "a.lst", "dir"}, false, true, false, "a.lst", "Files.txt", "dir"},
        {{"-la.lst", "-tb.txt", "dir"}, false, false, false, "a.lst", "b.txt", "dir"},
        {{"--list=a.lst", "--text", "b.txt", "dir"}, false, false, false, "a.lst", "b.txt", "dir"},
        {{"--rec", "--cs", "--li", "x", "dir"}, true, true, false, "x", "Files.txt", "dir"},
        {{"dir", "-r"}, true, false, false, "Files.lst", "Files.txt", "dir"},
        {{"--", "-r"}, false, false, false, "Files.lst", "Files.txt", "-r"},
        {{"-r", "-h"}, true, false, true, "Files.lst", "Files.txt", ""},
        {{"-h", "-c"}, false, false, true, "Files.lst", "Files.txt", ""},
        {{"--help"}, false, false, true, "Files.lst", "Files.txt", ""},
        {{"\"dir\" "}, false, false, false, "Files.lst", "Files.txt", "dir"},
        {{"\"\"dir\"\""}, false, false, false, "Files.lst", "Files.txt", "dir"},
    };
    // Every row must parse without a usage error, whatever else it sets.
    for (const Case& c : cases) {
        const Settings settings = Parse(c.arguments);
        // Only the first argument tags a failure, which is enough to tell these rows apart.
        const std::string what = c.arguments.front() + " ...";
        EXPECT_EQ(settings.recursiveScan, c.recursive) << what;
        EXPECT_EQ(settings.csvMode, c.csv) << what;
        EXPECT_EQ(settings.showUsage, c.usage) << what;
        EXPECT_EQ(settings.listFileName, c.list) << what;
        EXPECT_EQ(settings.textFileName, c.text) << what;
        EXPECT_EQ(settings.usageError, "") << what;
        // When -h or --help is given the folder is not compared, so the empty folder written in
        // those rows is never checked.
        if (!c.usage) {
            EXPECT_EQ(settings.startFolder, c.folder) << what;
        }
    }
}

// --extract takes the output folder, and a later --extract replaces an earlier one, as the third
// row shows with "a" then "b".
TEST(CommandLine, Extraction) {
    struct ExtractCase {
        std::vector<std::string> arguments;
        bool extract;
        std::string folder;
        bool bin;
    };
    const std::vector<ExtractCase> cases = {
        {{"dir"}, false, "", false},
        {{"--extract", "out", "dir"}, true, "out", false},
        {{"--ext=a", "--extract", "b", "--bin", "dir"}, true, "b", true},  // the last DIR
        {{"--bin", "dir"}, false, "", true},                              // alone it changes nothing
    };
    for (const ExtractCase& c : cases) {
        const Settings settings = Parse(c.arguments);
        // --bin without --extract still sets binHeaders but leaves extractFiles false; the note
        // about that is checked in OptionsWithoutEffectAreNamedOnce.
        EXPECT_EQ(settings.extractFiles, c.extract) << c.arguments.front();
        EXPECT_EQ(settings.extractFolder, c.folder) << c.arguments.front();
        EXPECT_EQ(settings.binHeaders, c.bin) << c.arguments.front();
        // Every row ends with the operand "dir", so the folder is compared without a per-row tag.
        EXPECT_EQ(settings.startFolder, "dir");
    }
}

// --json wins over -c and over the name -c gives; a name -l gives wins, before
// or after either.
TEST(CommandLine, JsonLinesAndHashes) {
    struct JsonCase {
        std::vector<std::string> arguments;
        bool json, hash;
        std::string list;
    };
    // Under --json the default list name turns from Files.lst into Files.jsonl, and -c in any
    // position leaves jsonLines in charge. A name given by -l stays whatever the order, as the
    // last five rows show.
    const std::vector<JsonCase> cases = {
        {{"--json", "dir"}, true, false, "Files.jsonl"},
        {{"--json", "--hash", "dir"}, true, true, "Files.jsonl"},
        {{"--hash", "dir"}, false, true, "Files.lst"},  // alone it changes nothing
        {{"-c", "--json", "dir"}, true, false, "Files.jsonl"},
        {{"--json", "-c", "dir"}, true, false, "Files.jsonl"},
        {{"-l", "a.lst", "--json", "dir"}, true, false, "a.lst"},
        {{"--json", "-l", "a.lst", "dir"}, true, false, "a.lst"},
        {{"-c", "-l", "a.lst", "--json", "dir"}, true, false, "a.lst"},
        {{"-l", "a.lst", "-c", "--json", "dir"}, true, false, "a.lst"},
        {{"--json", "-c", "-l", "a.lst", "dir"}, true, false, "a.lst"},
        {{"--js", "--ha", "dir"}, true, true, "Files.jsonl"},
    };
    for (const JsonCase& c : cases) {
        const Settings settings = Parse(c.arguments);
        std::string what;
        // All arguments are joined for the tag, because in these rows only their order differs.
        for (const std::string& argument : c.arguments) what += argument + " ";
        EXPECT_EQ(settings.jsonLines, c.json) << what;
        EXPECT_EQ(settings.contentHashes, c.hash) << what;
        EXPECT_EQ(settings.listFileName, c.list) << what;
        // No row names a text file, so the text file keeps its default in every mode.
        EXPECT_EQ(settings.textFileName, "Files.txt") << what;
        EXPECT_EQ(settings.startFolder, "dir") << what;
    }
}

// The run must not go on to do something else than was asked: each of these
// stops the parse with one line naming what was wrong.
TEST(CommandLine, UsageErrors) {
    struct UsageCase {
        std::vector<std::string> arguments;
        std::string error;
    };
    // Only the first extra operand is named ("other", not "third"). An abbreviated option is named
    // in full in its message ("--ext" reports '--extract'), while an unknown or ambiguous one is
    // quoted as typed. "--h" is ambiguous because both --help and --hash start with it.
    const std::vector<UsageCase> cases = {
        {{"--extarct", "out", "dir"}, "volcat: unrecognized option '--extarct'"},
        {{"--extarct=out", "dir"}, "volcat: unrecognized option '--extarct=out'"},
        {{"-x", "dir"}, "volcat: invalid option -- 'x'"},
        {{"dir", "-rx"}, "volcat: invalid option -- 'x'"},
        {{"-l"}, "volcat: option requires an argument -- 'l'"},
        {{"dir", "-rt"}, "volcat: option requires an argument -- 't'"},
        {{"dir", "--list"}, "volcat: option '--list' requires an argument"},
        {{"dir", "--ext"}, "volcat: option '--extract' requires an argument"},
        {{"dir", "--show"}, "volcat: option '--show' requires an argument"},
        {{"--h", "dir"}, "volcat: option '--h' is ambiguous"},
        {{"--help=yes"}, "volcat: option '--help' doesn't allow an argument"},
        {{"--rec=1", "dir"}, "volcat: option '--recursive' doesn't allow an argument"},
        {{"dir", "other"}, "volcat: extra operand 'other'"},
        {{"-r", "dir", "-c", "other", "third"}, "volcat: extra operand 'other'"},
        {{"--", "dir", "-r"}, "volcat: extra operand '-r'"},
        // No control character reaches the terminal, nor a lone byte that is not UTF-8.
        {{"dir", "\x1b[2J"}, "volcat: extra operand '?[2J'"},
        {{"-\x1b", "dir"}, "volcat: invalid option -- '?'"},
        {{"-\xE9", "dir"}, "volcat: invalid option -- '\xD0\xB9'"},  // read as code page 1251: "й"
    };
    for (const UsageCase& c : cases) {
        const Settings settings = Parse(c.arguments);
        // The first and last arguments together tell the rows apart, since the wrong part sits at
        // either end.
        EXPECT_EQ(settings.usageError, c.error) << c.arguments.front() << " " << c.arguments.back();
        // A refused option leaves showUsage false, so the caller reports the error rather than
        // printing the usage text. The check after the loop shows that a -h already seen still
        // wins.
        EXPECT_FALSE(settings.showUsage);
    }
    // -h before a refused option still shows the usage text.
    EXPECT_TRUE(Parse({"-h", "-x"}).showUsage);
}

// Each note names one option that was set without the one it needs.
TEST(CommandLine, OptionsWithoutEffectAreNamedOnce) {
    struct NoteCase {
        std::vector<std::string> arguments;
        std::vector<std::string> notes;
    };
    const std::vector<NoteCase> cases = {
        {{"--hash", "--hash", "dir"}, {"volcat: --hash has no effect without --json"}},
        {{"--bin", "dir"}, {"volcat: --bin has no effect without --extract"}},
        {{"--bin", "--hash", "dir"},
         {"volcat: --hash has no effect without --json", "volcat: --bin has no effect without --extract"}},
        {{"--hash", "--json", "--bin", "--extract", "out", "dir"}, {}},
        {{"dir"}, {}},
    };
    // The whole vector is compared, so count and order both matter. --hash given twice yields one
    // note, and "--bin", "--hash" yields the --hash note first, so the order comes from
    // OptionsWithoutEffect, not from the arguments.
    for (const NoteCase& c : cases) EXPECT_EQ(OptionsWithoutEffect(Parse(c.arguments)), c.notes) << c.arguments.front();
}

// --show and --dump take the path in the image. The abbreviations the older
// options had keep working beside them.
TEST(CommandLine, ShowAndDump) {
    using enum Settings::FileOnOutput;
    struct FileCase {
        std::vector<std::string> arguments;
        Settings::FileOnOutput form;
        std::string path;
        bool bin;
    };
    // "--dump=/F:/X.BIN" shows that a path may hold a colon. "--b", "--du" are the prefixes of
    // --bin and --dump, and --bin applies to --dump as it does to --extract.
    const std::vector<FileCase> cases = {
        {{"dir"}, kNone, "", false},
        {{"--show", "/DOCS/A.TXT", "dir"}, kText, "/DOCS/A.TXT", false},
        {{"--dump=/F:/X.BIN", "--bin", "dir"}, kBytes, "/F:/X.BIN", true},
        {{"--sh", "/A", "dir"}, kText, "/A", false},
        {{"--b", "--du", "/B", "dir"}, kBytes, "/B", true},
    };
    for (const FileCase& c : cases) {
        const Settings settings = Parse(c.arguments);
        std::string what;
        for (const std::string& argument : c.arguments) what += argument + " ";
        EXPECT_EQ(settings.fileOnOutput, c.form) << what;
        EXPECT_EQ(settings.pathInImage, c.path) << what;
        EXPECT_EQ(settings.binHeaders, c.bin) << what;
        EXPECT_EQ(settings.startFolder, "dir") << what;
    }
    // Beside --size, --dry-run, --delete, --add and --as, the shortest forms are ambiguous.
    EXPECT_EQ(Parse({"--s", "/A", "dir"}).usageError, "volcat: option '--s' is ambiguous");
    // "--d" matches --dump, --delete and --dry-run, so it is refused rather than guessed.
    EXPECT_EQ(Parse({"--d", "/A", "dir"}).usageError, "volcat: option '--d' is ambiguous");
    // "--a" is refused the same way, since --add and --as both start with it.
    EXPECT_EQ(Parse({"--a", "dir"}).usageError, "volcat: option '--a' is ambiguous");
    EXPECT_EQ(Parse({"--show", "/A", "dir"}).pathInImage, "/A");
    // Each older option's shortest prefix is still unique ("--he" rather than "--h", which --hash
    // shares). -h needs no operand, so none is given here.
    const Settings older = Parse({"--r", "--c", "--l", "a", "--t", "b", "--he"});
    EXPECT_TRUE(older.recursiveScan && older.csvMode && older.showUsage);
    EXPECT_EQ(older.listFileName, "a");
    EXPECT_EQ(older.textFileName, "b");
}

TEST(CommandLine, WithoutOperandTheCurrentFolder) {
    // With no folder operand the start folder is the process's current directory, compared as the
    // string std::filesystem gives for it.
    const Settings settings = Parse({"-r"});
    EXPECT_EQ(settings.startFolder, std::filesystem::current_path().string());
}

TEST(CommandLine, FolderOperandFixUps) {
    // A trailing quote mark followed by a space is cut off together with the space.
    EXPECT_EQ(FixUpFolderOperand("C:\\games\" "), "C:\\games");
    EXPECT_EQ(FixUpFolderOperand("\"a b\""), "a b");
    // A quote and space with nothing before them leaves the empty string, as does an empty quoted
    // pair on the next line.
    EXPECT_EQ(FixUpFolderOperand("\" "), "");
    EXPECT_EQ(FixUpFolderOperand("\"\""), "");
    // A quote mark inside the operand is not at either end, so it is kept.
    EXPECT_EQ(FixUpFolderOperand("a\"b"), "a\"b");
}

}  // namespace
}  // namespace volcat::test

namespace volcat::test {
namespace {

// --usage and its abbreviations; the abbreviations of the older long options still
// name them alone, so none of them became ambiguous.
TEST(CommandLine, DiskUsageAndTheAbbreviationsBesideIt) {
    EXPECT_TRUE(Parse({"--usage", "dir"}).diskUsage);
    // "--us" already names --usage alone; --utf8 starts with "--ut".
    EXPECT_TRUE(Parse({"--us", "dir"}).diskUsage);
    EXPECT_FALSE(Parse({"dir"}).diskUsage);
    EXPECT_TRUE(Parse({"--r", "dir"}).recursiveScan);
    EXPECT_TRUE(Parse({"--c", "dir"}).csvMode);
    EXPECT_EQ(Parse({"--l", "x", "dir"}).listFileName, "x");
    EXPECT_EQ(Parse({"--t", "y", "dir"}).textFileName, "y");
    EXPECT_TRUE(Parse({"--he"}).showUsage);
    // --bin is the only long option starting with "b", so "--b" is not ambiguous.
    EXPECT_TRUE(Parse({"--b", "dir"}).binHeaders);
    EXPECT_EQ(Parse({"--ex", "out", "dir"}).extractFolder, "out");
}

}  // namespace
}  // namespace volcat::test

namespace volcat::test {
namespace {

// Every argument is followed by a space; the result only tags failure messages.
std::string Joined(const std::vector<std::string>& arguments) {
    std::string what;
    for (const std::string& argument : arguments) what += argument + " ";
    return what;
}

// The writing modes: what each asks for, and each combination that is refused.
TEST(CommandLine, WritingOptions) {
    // Two --add options, one spaced and one with "=", collect their files in the order given. The
    // last operand, disk.img, becomes the image.
    const Settings add = Parse({"--add", "a.bin", "--add=b.bin", "--into", "/GAMES", "--address", "0100000",
                                "--protect", "--overwrite", "--grow", "--dry-run", "disk.img"});
    EXPECT_EQ(add.usageError, "");
    EXPECT_EQ(add.write.mode, WriteMode::kAdd);
    EXPECT_EQ(add.write.hostFiles, (std::vector<std::string>{"a.bin", "b.bin"}));
    EXPECT_EQ(add.write.into, "/GAMES");
    // "0100000" is read as octal and compared with the C++ octal literal, which is 32768.
    EXPECT_EQ(add.write.loadAddress, 0100000);
    EXPECT_TRUE(add.write.protect && add.write.overwrite && add.write.grow && add.write.dryRun);
    // binHeader is set only by --bin, which this parse does not give.
    EXPECT_FALSE(add.write.binHeader);
    EXPECT_EQ(add.startFolder, "disk.img");

    // Every operand before the image is one more host file (a shell glob).
    const Settings many = Parse({"--add", "a.bin", "b.bin", "--koi", "games/", "disk.img"});
    EXPECT_EQ(many.usageError, "");
    // Operands between --add and the image join the host files even when another option (--koi)
    // sits among them; only the last operand is the image.
    EXPECT_EQ(many.write.hostFiles, (std::vector<std::string>{"a.bin", "b.bin", "games/"}));
    EXPECT_TRUE(many.write.koi);
    EXPECT_EQ(many.startFolder, "disk.img");

    const Settings move = Parse({"--move", "/A/X.BIN", "--as", "Y.BIN", "--into", "/B", "disk.img"});
    EXPECT_EQ(move.usageError, "");
    EXPECT_EQ(move.write.mode, WriteMode::kMove);
    EXPECT_EQ(move.write.pathInImage, "/A/X.BIN");
    EXPECT_EQ(move.write.diskName, "Y.BIN");
    EXPECT_EQ(move.write.into, "/B");

    // A mark's argument may start with "-".
    const Settings mark = Parse({"--attr", "-h", "/X.BIN", "disk.img"});
    // The mark "-h" is taken as --attr's argument rather than as the help option. Its "-" leaves
    // markOn false and its "h" selects kHidden.
    EXPECT_EQ(mark.usageError, "");
    EXPECT_EQ(mark.write.mode, WriteMode::kMark);
    EXPECT_EQ(mark.write.pathInImage, "/X.BIN");
    EXPECT_EQ(mark.write.mark, FileMark::kHidden);
    EXPECT_FALSE(mark.write.markOn);
    EXPECT_EQ(mark.startFolder, "disk.img");

    const Settings trees = Parse({"--mkdir", "/A/B", "--parents", "disk.img"});
    EXPECT_TRUE(trees.usageError.empty() && trees.write.parents);
    const Settings contents = Parse({"--delete", "/A", "--with-contents", "disk.img"});
    EXPECT_TRUE(contents.usageError.empty() && contents.write.withContents);
    const Settings squeeze = Parse({"--squeeze", "--dry-run", "disk.img"});
    EXPECT_TRUE(squeeze.usageError.empty() && squeeze.write.mode == WriteMode::kSqueeze && squeeze.write.dryRun);
    // --koi with --extract sets textsAsUtf8 on the listing side, not write.koi; with no write
    // mode, --koi alone is refused further down.
    const Settings texts = Parse({"--extract", "out", "--koi", "disk.img"});
    EXPECT_TRUE(texts.usageError.empty() && texts.textsAsUtf8);

    // --bin before --add still sets the write request's binHeader, and --as is accepted because
    // exactly one host file is given.
    const Settings named = Parse({"--bin", "--add", "a.bin", "--as", "GAME.BIN", "disk.img"});
    EXPECT_EQ(named.usageError, "");
    EXPECT_EQ(named.write.diskName, "GAME.BIN");
    EXPECT_TRUE(named.write.binHeader);

    struct ValueCase {
        std::vector<std::string> arguments;
        WriteMode mode;
        std::string path;
        OsType format;
        std::int64_t blocks;
        std::optional<std::uint16_t> address;
    };
    // Format names are matched without regard to case or hyphen: "rt-11" and "Rt11" both give
    // OS_RT11. Rows without --size keep WriteRequest's 1600 blocks. Sizes 1 and 65535 and
    // addresses 0 and 0177777 (65535) are the edges that are still accepted.
    const std::vector<ValueCase> values = {
        {{"--mkdir", "/GAMES", "d.img"}, WriteMode::kMakeDirectory, "/GAMES", OS_UNKNOWN, 1600, {}},
        {{"--delete", "/A.BIN", "--dry-run", "d.img"}, WriteMode::kDelete, "/A.BIN", OS_UNKNOWN, 1600, {}},
        {{"--new", "rt-11", "d.img"}, WriteMode::kNewDisk, "", OS_RT11, 1600, {}},
        {{"--new", "Rt11", "--size", "800", "d.img"}, WriteMode::kNewDisk, "", OS_RT11, 800, {}},
        {{"--new", "andos", "d.img"}, WriteMode::kNewDisk, "", OS_ANDOS, 1600, {}},
        {{"--new=MKDOS", "--si", "1", "d.img"}, WriteMode::kNewDisk, "", OS_MKDOS, 1, {}},
        {{"--new=MKDOS", "--size=65535", "d.img"}, WriteMode::kNewDisk, "", OS_MKDOS, 65535, {}},
        {{"--add", "a", "--address", "0", "d.img"}, WriteMode::kAdd, "", OS_UNKNOWN, 1600, 0},
        {{"--add", "a", "--address", "0177777", "d.img"}, WriteMode::kAdd, "", OS_UNKNOWN, 1600, 0177777},
        {{"--add", "a", "--addr", "01000", "d.img"}, WriteMode::kAdd, "", OS_UNKNOWN, 1600, 01000},
    };
    for (const ValueCase& c : values) {
        const Settings settings = Parse(c.arguments);
        const std::string what = Joined(c.arguments);
        EXPECT_EQ(settings.usageError, "") << what;
        EXPECT_EQ(settings.write.mode, c.mode) << what;
        EXPECT_EQ(settings.write.pathInImage, c.path) << what;
        EXPECT_EQ(settings.write.newFormat, c.format) << what;
        EXPECT_EQ(settings.write.newBlocks, c.blocks) << what;
        EXPECT_EQ(settings.write.loadAddress, c.address) << what;
        EXPECT_EQ(settings.startFolder, "d.img") << what;
    }

    struct RefusedCase {
        std::vector<std::string> arguments;
        std::string error;
    };
    // The rule text every refused size message ends with.
    const std::string kSizeRule = "a count of blocks in decimal, 1 to 65535, with no leading 0";
    // An address needs a leading 0 ("1000" is refused), octal digits only ("018") and at most
    // 0177777 ("0200000" is 65536). Sizes refuse 0, a sign, a suffix, 65536 and any leading 0
    // ("0800", "00"). --as is refused whether the second file comes from another --add or from an
    // operand. "--ad" is ambiguous between --add and --address.
    const std::vector<RefusedCase> refused = {
        {{"--add", "a", "--address", "1000", "d.img"}, "volcat: invalid address '1000': octal with a leading 0, 0 to 0177777"},
        {{"--add", "a", "--address", "0200000", "d.img"}, "volcat: invalid address '0200000': octal with a leading 0, 0 to 0177777"},
        {{"--add", "a", "--address", "018", "d.img"}, "volcat: invalid address '018': octal with a leading 0, 0 to 0177777"},
        {{"--add", "a", "--address", "", "d.img"}, "volcat: invalid address '': octal with a leading 0, 0 to 0177777"},
        {{"--new", "MicroDOS", "d.img"}, "volcat: --new makes RT-11, ANDOS, MKDOS, AO-DOS, CSIDOS3 or NORD disks, not 'MicroDOS'"},
        {{"--new", "MKDOS", "--size", "0", "d.img"}, "volcat: invalid size '0': " + kSizeRule},
        {{"--new", "MKDOS", "--size", "12k", "d.img"}, "volcat: invalid size '12k': " + kSizeRule},
        {{"--new", "MKDOS", "--size", "65536", "d.img"}, "volcat: invalid size '65536': " + kSizeRule},
        {{"--new", "MKDOS", "--size", "+5", "d.img"}, "volcat: invalid size '+5': " + kSizeRule},
        {{"--new", "MKDOS", "--size", "-5", "d.img"}, "volcat: invalid size '-5': " + kSizeRule},
        {{"--new", "MKDOS", "--size", "0800", "d.img"}, "volcat: invalid size '0800': " + kSizeRule},
        {{"--new", "MKDOS", "--size", "00", "d.img"}, "volcat: invalid size '00': " + kSizeRule},
        {{"--add", "a", "--address", "0 1", "d.img"}, "volcat: invalid address '0 1': octal with a leading 0, 0 to 0177777"},
        {{"--add", "a", "--mkdir", "/X", "d.img"}, "volcat: --add cannot go with --mkdir"},
        {{"--delete", "/A", "--new", "ANDOS", "d.img"}, "volcat: --delete cannot go with --new"},
        {{"--mkdir", "/X", "--mkdir", "/Y", "d.img"}, "volcat: --mkdir is given twice"},
        {{"--mkdir", "/X", "d.img", "e.img"}, "volcat: extra operand 'e.img'"},
        {{"--attr", "+p", "/A", "d.img", "e.img"}, "volcat: extra operand 'e.img'"},
        {{"--attr", "+p", "d.img"}, "volcat: --attr needs /PATH/NAME and IMAGE operands"},
        {{"--attr", "+p", "A", "d.img"}, "volcat: 'A' is no path in the image: --attr takes one that starts with \"/\""},
        {{"--attr", "p", "/A", "d.img"}, "volcat: invalid mark 'p': +p or -p (protected), +h or -h (hidden)"},
        {{"--attr", "+r", "/A", "d.img"}, "volcat: invalid mark '+r': +p or -p (protected), +h or -h (hidden)"},
        {{"--move", "/A", "d.img"}, "volcat: --move needs --as NEWNAME or --into /DIR"},
        {{"--move", "A", "--as", "B", "d.img"},
         "volcat: 'A' is no path in the image: --move takes one that starts with \"/\""},
        {{"--move", "/A", "--as", "B", "--overwrite", "d.img"}, "volcat: --move cannot go with --overwrite"},
        {{"--squeeze", "--into", "/A", "d.img"}, "volcat: --squeeze cannot go with --into"},
        {{"--add", "a", "--parents", "d.img"}, "volcat: --add cannot go with --parents"},
        {{"--mkdir", "/A", "--with-contents", "d.img"}, "volcat: --mkdir cannot go with --with-contents"},
        {{"--delete", "/A", "--koi", "d.img"}, "volcat: --delete cannot go with --koi"},
        {{"--koi", "d.img"}, "volcat: --koi needs --add or --extract"},
        {{"--squeeze", "--squeeze", "d.img"}, "volcat: --squeeze is given twice"},
        {{"--squeeze", "--move", "/A", "d.img"}, "volcat: --squeeze cannot go with --move"},
        {{"--add", "a"}, "volcat: --add needs an IMAGE operand"},
        {{"--new", "ANDOS"}, "volcat: --new needs an IMAGE operand"},
        {{"--add", "a", "--as", "B", "--add", "c", "d.img"}, "volcat: --as names one file: give --add exactly one"},
        {{"--add", "a", "--as", "B", "c", "d.img"}, "volcat: --as names one file: give --add exactly one"},
        {{"--add", "a", "--bin", "--address", "01000", "d.img"},
         "volcat: --address cannot go with --bin: the BK header holds the address"},
        {{"--mkdir", "/X", "--into", "/Y", "d.img"}, "volcat: --mkdir cannot go with --into"},
        {{"--delete", "/X", "--protect", "d.img"}, "volcat: --delete cannot go with --protect"},
        {{"--mkdir", "/X", "--bin", "d.img"}, "volcat: --mkdir cannot go with --bin"},
        {{"--new", "ANDOS", "--dry-run", "d.img"}, "volcat: --new cannot go with --dry-run"},
        {{"--new", "ANDOS", "--grow", "d.img"}, "volcat: --new cannot go with --grow"},
        {{"--add", "a", "--size", "10", "d.img"}, "volcat: --add cannot go with --size"},
        {{"--overwrite", "d.img"}, "volcat: --overwrite needs --add, --mkdir, --delete, --move, --attr, --squeeze or --new"},
        {{"--as", "X", "d.img"}, "volcat: --as needs --add, --mkdir, --delete, --move, --attr, --squeeze or --new"},
        {{"--add", "a", "-r", "d.img"}, "volcat: --add cannot go with -r"},
        {{"-l", "x", "--mkdir", "/X", "d.img"}, "volcat: --mkdir cannot go with -l"},
        {{"--add", "a", "--extract", "out", "d.img"}, "volcat: --add cannot go with --extract"},
        {{"--usage", "--delete", "/A", "d.img"}, "volcat: --delete cannot go with --usage"},
        {{"--add", "a", "--show", "/A", "d.img"}, "volcat: --add cannot go with --show"},
        {{"--json", "--new", "MKDOS", "d.img"}, "volcat: --new cannot go with --json"},
        {{"--add", "a", "--utf8", "d.img"}, "volcat: --add cannot go with --utf8"},
        {{"--ad", "a", "d.img"}, "volcat: option '--ad' is ambiguous"},
    };
    // Each row is checked for its exact error text, so rewording a message means changing its row
    // here.
    for (const auto& [arguments, error] : refused) EXPECT_EQ(Parse(arguments).usageError, error) << Joined(arguments);
}

}  // namespace
}  // namespace volcat::test

namespace volcat::test {
namespace {

// An option of one value given twice, and options that mean nothing to the mode
// they are given with, are refused, not left to the last one given or ignored.
// A path inside an image starts with "/": the next option taken as the path says so.
TEST(CommandLine, OptionsThatContradictOrRepeatAreRefused) {
    struct RefusedCase {
        std::vector<std::string> arguments;
        std::string error;
    };
    // A repeated option is refused even when it gives the same value twice ("--into /A" twice).
    // --address and its prefix --addr count as the same option. In "--dump --bin /P" the word
    // after --dump is taken as the path and refused because it lacks the leading "/", which is how
    // an option swallowed as a path is reported.
    const std::vector<RefusedCase> refused = {
        {{"--add", "a", "--as", "X", "--as", "Y", "d.img"}, "volcat: --as is given twice"},
        {{"--add", "a", "--into", "/A", "--into=/B", "d.img"}, "volcat: --into is given twice"},
        {{"--add", "a", "--into", "/A", "--into", "/A", "d.img"}, "volcat: --into is given twice"},
        {{"--add", "a", "--address", "01000", "--addr", "02000", "d.img"}, "volcat: --address is given twice"},
        {{"--new", "MKDOS", "--size", "800", "--size", "1600", "d.img"}, "volcat: --size is given twice"},
        {{"--usage", "-l", "x", "dir"}, "volcat: --usage cannot go with -l"},
        {{"-tx", "--usage", "dir"}, "volcat: --usage cannot go with -t"},
        {{"--usage", "-c", "dir"}, "volcat: --usage cannot go with -c"},
        {{"--utf8", "--usage", "--json", "dir"}, "volcat: --usage cannot go with --utf8"},
        {{"--usage", "--show", "/A", "d.img"}, "volcat: --usage cannot go with --show"},
        {{"--dump", "/A", "--usage", "d.img"}, "volcat: --usage cannot go with --dump"},
        {{"--show", "/A", "--dump", "/B", "d.img"}, "volcat: --show cannot go with --dump"},
        {{"--du", "/B", "--sh", "/A", "d.img"}, "volcat: --dump cannot go with --show"},
        {{"--dump", "--bin", "/P", "d.img"}, "volcat: '--bin' is no path in the image: --dump takes one that starts with \"/\""},
        {{"--show", "A.TXT", "d.img"}, "volcat: 'A.TXT' is no path in the image: --show takes one that starts with \"/\""},
        {{"--mkdir", "GAMES", "d.img"}, "volcat: 'GAMES' is no path in the image: --mkdir takes one that starts with \"/\""},
        {{"--delete", "", "d.img"}, "volcat: '' is no path in the image: --delete takes one that starts with \"/\""},
        {{"--add", "a", "--into", "GAMES", "d.img"}, "volcat: 'GAMES' is no path in the image: --into takes one that starts with \"/\""},
    };
    for (const RefusedCase& c : refused) EXPECT_EQ(Parse(c.arguments).usageError, c.error) << Joined(c.arguments);

    // The usage text says how each number is read.
    const std::string usage = UsageText();
    // The usage text is searched for fixed phrases in its own language, so rewording those phrases
    // breaks this check.
    EXPECT_NE(usage.find("(восьмеричный, с 0 впереди"), std::string::npos);
    EXPECT_NE(usage.find("БЛОКОВ - десятичное число без 0 впереди"), std::string::npos);

    // What each of them may go with stays accepted.
    for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
             {"--usage", "--json", "-r", "dir"},
             {"--usage", "--archives", "dir"},
             {"--dump", "/A", "--bin", "d.img"},
             {"--show", "//A/", "d.img"},
             {"--new", "MKDOS", "--size", "10", "d.img"},
             {"--add", "a", "--into", "/", "--as", "B", "--address", "0", "d.img"},
         })
        EXPECT_EQ(Parse(arguments).usageError, "") << Joined(arguments);
}

}  // namespace
// --pages takes CSIDOS's own form of two BK-0011M pages; the code is byte 13's.
TEST(CommandLine, PagesOfACsidos3File) {
    // "P0-P1" and "P0:P1" both parse. The expected values are byte 13's codes for those page
    // pairs, written in octal.
    EXPECT_EQ(Parse({"--add", "a", "--pages", "5-3", "d.dsk"}).write.pages, 023);
    EXPECT_EQ(Parse({"--add", "a", "--pages", "7:6", "d.dsk"}).write.pages, 0137);
    // Without --pages the optional stays empty rather than holding a code.
    EXPECT_FALSE(Parse({"--add", "a", "d.dsk"}).write.pages);
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"--add", "a", "--pages", "5-8", "d.dsk"}, "volcat: invalid pages '5-8': P0-P1 or P0:P1, pages 0 to 7"},
        {{"--add", "a", "--pages", "53", "d.dsk"}, "volcat: invalid pages '53': P0-P1 or P0:P1, pages 0 to 7"},
        {{"--add", "a", "--pages", "1-1", "--pages", "1-2", "d.dsk"}, "volcat: --pages is given twice"},
        {{"--delete", "/A", "--pages", "1-2", "d.dsk"}, "volcat: --delete cannot go with --pages"},
    };
    for (const auto& [arguments, error] : refused) EXPECT_EQ(Parse(arguments).usageError, error) << Joined(arguments);
}

}  // namespace volcat::test
