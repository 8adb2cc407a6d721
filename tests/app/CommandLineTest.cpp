#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/CommandLine.h"

namespace volcat::test {
namespace {

Settings Parse(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "volcat");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    ::opterr = 0;  // the parser's own messages are the end-to-end tests' business
    return ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data());
}

struct Case {
    std::vector<std::string> arguments;
    bool recursive, csv, usage;
    std::string list, text, folder;
};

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
    for (const Case& c : cases) {
        const Settings settings = Parse(c.arguments);
        const std::string what = c.arguments.front() + " ...";
        EXPECT_EQ(settings.recursiveScan, c.recursive) << what;
        EXPECT_EQ(settings.csvMode, c.csv) << what;
        EXPECT_EQ(settings.showUsage, c.usage) << what;
        EXPECT_EQ(settings.listFileName, c.list) << what;
        EXPECT_EQ(settings.textFileName, c.text) << what;
        EXPECT_EQ(settings.usageError, "") << what;
        if (!c.usage) {
            EXPECT_EQ(settings.startFolder, c.folder) << what;
        }
    }
}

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
        EXPECT_EQ(settings.extractFiles, c.extract) << c.arguments.front();
        EXPECT_EQ(settings.extractFolder, c.folder) << c.arguments.front();
        EXPECT_EQ(settings.binHeaders, c.bin) << c.arguments.front();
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
        for (const std::string& argument : c.arguments) what += argument + " ";
        EXPECT_EQ(settings.jsonLines, c.json) << what;
        EXPECT_EQ(settings.contentHashes, c.hash) << what;
        EXPECT_EQ(settings.listFileName, c.list) << what;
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
        EXPECT_EQ(settings.usageError, c.error) << c.arguments.front() << " " << c.arguments.back();
        EXPECT_FALSE(settings.showUsage);
    }
    // -h before a refused option still shows the usage text.
    EXPECT_TRUE(Parse({"-h", "-x"}).showUsage);
}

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
    for (const NoteCase& c : cases) EXPECT_EQ(OptionsWithoutEffect(Parse(c.arguments)), c.notes) << c.arguments.front();
}

// --show and --dump take the path in the image; the last of them counts. The
// abbreviations the older options had keep working beside them.
TEST(CommandLine, ShowAndDump) {
    using enum Settings::FileOnOutput;
    struct FileCase {
        std::vector<std::string> arguments;
        Settings::FileOnOutput form;
        std::string path;
        bool bin;
    };
    const std::vector<FileCase> cases = {
        {{"dir"}, kNone, "", false},
        {{"--show", "/DOCS/A.TXT", "dir"}, kText, "/DOCS/A.TXT", false},
        {{"--dump=/F:/X.BIN", "--bin", "dir"}, kBytes, "/F:/X.BIN", true},
        {{"--sh", "/A", "--du", "/B", "dir"}, kBytes, "/B", false},
        {{"--b", "--d", "/B", "--s", "/A", "dir"}, kText, "/A", true},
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
    const Settings older = Parse({"--r", "--c", "--l", "a", "--t", "b", "--he"});
    EXPECT_TRUE(older.recursiveScan && older.csvMode && older.showUsage);
    EXPECT_EQ(older.listFileName, "a");
    EXPECT_EQ(older.textFileName, "b");
}

TEST(CommandLine, WithoutOperandTheCurrentFolder) {
    const Settings settings = Parse({"-r"});
    EXPECT_EQ(settings.startFolder, std::filesystem::current_path().string());
}

TEST(CommandLine, FolderOperandFixUps) {
    EXPECT_EQ(FixUpFolderOperand("C:\\games\" "), "C:\\games");
    EXPECT_EQ(FixUpFolderOperand("\"a b\""), "a b");
    EXPECT_EQ(FixUpFolderOperand("\" "), "");
    EXPECT_EQ(FixUpFolderOperand("\"\""), "");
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
    EXPECT_TRUE(Parse({"--us", "dir"}).diskUsage);
    EXPECT_FALSE(Parse({"dir"}).diskUsage);
    EXPECT_TRUE(Parse({"--r", "dir"}).recursiveScan);
    EXPECT_TRUE(Parse({"--c", "dir"}).csvMode);
    EXPECT_EQ(Parse({"--l", "x", "dir"}).listFileName, "x");
    EXPECT_EQ(Parse({"--t", "y", "dir"}).textFileName, "y");
    EXPECT_TRUE(Parse({"--he"}).showUsage);
    EXPECT_TRUE(Parse({"--b", "dir"}).binHeaders);
    EXPECT_EQ(Parse({"--ex", "out", "dir"}).extractFolder, "out");
}

}  // namespace
}  // namespace volcat::test
