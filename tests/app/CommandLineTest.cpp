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
        {{"-l", "a.lst", "-c", "dir"}, false, true, false, "Files.csv", "Files.txt", "dir"},
        {{"-c", "-l", "a.lst", "dir"}, false, true, false, "a.lst", "Files.txt", "dir"},
        {{"-la.lst", "-tb.txt", "dir"}, false, false, false, "a.lst", "b.txt", "dir"},
        {{"--list=a.lst", "--text", "b.txt", "dir"}, false, false, false, "a.lst", "b.txt", "dir"},
        {{"--rec", "--cs", "--li", "x", "dir"}, true, true, false, "x", "Files.txt", "dir"},
        {{"dir", "-r"}, true, false, false, "Files.lst", "Files.txt", "dir"},
        {{"-x", "-r", "dir", "other"}, true, false, false, "Files.lst", "Files.txt", "dir"},
        {{"dir", "-l"}, false, false, false, "Files.lst", "Files.txt", "dir"},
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
        {{"dir", "--extract"}, false, "", false},                         // the argument is missing
    };
    for (const ExtractCase& c : cases) {
        const Settings settings = Parse(c.arguments);
        EXPECT_EQ(settings.extractFiles, c.extract) << c.arguments.front();
        EXPECT_EQ(settings.extractFolder, c.folder) << c.arguments.front();
        EXPECT_EQ(settings.binHeaders, c.bin) << c.arguments.front();
        EXPECT_EQ(settings.startFolder, "dir");
    }
}

// --json wins over -c and over the name -c gives; a name -l gives stays, before
// or after it.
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
        {{"-l", "a.lst", "-c", "--json", "dir"}, true, false, "Files.jsonl"},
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
