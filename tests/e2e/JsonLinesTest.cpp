// JSON Lines (--json) and content hashes (--hash) by the real binary, on disks of
// every format: every file object is a row of the table, every object a line of
// the list, jq reads every line, and every hash is that of the extracted file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "e2e/EveryFormatDisks.h"
#include "e2e/ExtractionSupport.h"
#include "output/Cp1251.h"
#include "support/JsonLine.h"
#include "support/Unprivileged.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// What a shell command prints, and how it ended.
std::string CommandOutput(const std::string& command, int& status) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return out;
    }
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    status = ::pclose(pipe);
    return out;
}

bool HaveJq() { return std::system("command -v jq >/dev/null 2>&1") == 0; }

std::string Cp1251(const std::wstring& text) {
    std::string bytes;
    for (const wchar_t character : text) bytes += static_cast<char>(ToCp1251(character));
    return bytes;
}

std::string Printf(const char* form, long long value) {
    char text[32];
    std::snprintf(text, sizeof text, form, value);
    return text;
}

std::vector<std::string> Lines(const std::string& text, const std::string& end) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size())
        lines.push_back(text.substr(start, at - start));
    return lines;
}

// The SHA-256 of every file below folder, as sha256sum gives them, in order.
std::vector<std::string> HashesOfFilesIn(const fs::path& folder) {
    int status = 0;
    const std::string sums = CommandOutput("cd '" + folder.string() + "' && find . -type f -exec sha256sum {} +", status);
    EXPECT_EQ(status, 0);
    std::vector<std::string> hashes;
    // sha256sum starts the line of a name with a backslash in it with one more.
    for (const std::string& line : Lines(sums, "\n")) hashes.push_back(line.substr(line.starts_with('\\') ? 1 : 0, 64));
    std::sort(hashes.begin(), hashes.end());
    return hashes;
}

// The table's row of a file object, as -c writes it (in code page 1251).
std::string TableRow(const JsonObject& file) {
    const auto yesNo = [](bool flag) { return std::string(flag ? "Yes" : "No"); };
    return Cp1251(file.Text("folder")) + "; " + Cp1251(file.Text("image")) + "; " + Cp1251(file.Text("format")) + "; " +
           yesNo(file.Flag("bootable")) + "; " + yesNo(file.Flag("logicalDisk")) + "; " + Cp1251(file.Text("path")) +
           "; " + Cp1251(file.Text("name")) + "; " + Printf("%04d", static_cast<int>(file.Number("blocks"))) + "; " +
           Printf("%06llo", file.Number("address")) + "; " + Printf("%06llo", file.Number("size"));
}

// The full list's line of an object (in code page 1251).
std::string ListLine(const JsonObject& object) {
    const std::string type = object.Type();
    if (type == "folder") return Cp1251(object.Text("path"));
    if (type == "image") {
        const std::string name = Cp1251(object.Text("image"));
        if (object.Has("error")) return name + " = Read Error!";
        return name + " = Size: " + std::to_string(object.Number("size")) + "; Format: " +
               Cp1251(object.Text("format")) + (object.Flag("bootable") ? "; Bootable" : "");
    }
    if (type == "dir") return "[+]" + Cp1251(object.Text("image") + object.Text("path"));
    if (type == "disk") {
        const std::string start = "[*]" + Cp1251(object.Text("image") + object.Text("path")) + " Logical Disk";
        if (object.Has("error")) return start + " - IO Error!";
        return start + " = Size: " + std::to_string(object.Number("size")) + "; Format: " + Cp1251(object.Text("format"));
    }
    if (type == "file") {
        std::wstring name = object.Text("name");
        if (name.size() < 14) name.resize(14, L' ');
        return "   " + Cp1251(name) + " = Blk: " + Printf("%04d", static_cast<int>(object.Number("blocks"))) +
               " ; Addr: " + Printf("%06llo", object.Number("address")) + " ; Size: " + Printf("%06llo", object.Number("size"));
    }
    return Cp1251(object.Text("message"));
}

// An MKDOS disk under a code page 1251 host name: BK names with Cyrillic letters,
// a quote and a backslash, one of them protected.
DiskBuilder NamesDisk() {
    DiskBuilder disk(14 * kDiskBlock);
    MkdosMarks(disk);
    MicrodosCatalog(disk, 2, {{1, 0, L"ИГРА \"1\"", 10, 1, 01000, 300}, {0, 0, L"A\\B", 11, 1, 0, 20}});
    return disk.text(10 * kDiskBlock, FreshContent(300)).text(11 * kDiskBlock, FreshContent(20));
}

const std::string kCp1251Name = "\xC8\xC3\xD0\xC0.DSK";  // ИГРА.DSK

class JsonLines : public ::testing::Test {
protected:
    void SetUp() override {
        WriteEveryFormat(archive.path(), want);
        WriteImage(archive / kCp1251Name, NamesDisk());
        WriteImage(archive / "a\x02" "b.dsk", OneFileDisk().bytes);
    }

    VolcatRun Run(std::vector<std::string> options) {
        options.push_back(archive.path().string());
        const VolcatRun run = RunVolcat(cwd.path(), options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return run;
    }
    std::vector<JsonObject> RunJson(std::vector<std::string> options = {}) {
        options.push_back("--json");
        Run(options);
        return ReadJsonLines(ReadFileBytes(cwd / "Files.jsonl"));
    }
    std::string Folder() const { return archive.path().string() + "/"; }

    TempDir archive, cwd;
    WantTree want;
};

TEST_F(JsonLines, TheFileObjectsAreTheRowsOfTheTable) {
    Run({"-c"});
    std::vector<std::string> rows;
    for (const std::string& line : Lines(ReadFileBytes(cwd / "Files.csv"), "\r\n")) {
        std::size_t separators = 0;
        for (std::size_t at = 0; (at = line.find("; ", at)) != std::string::npos; at += 2) ++separators;
        if (separators == 9) rows.push_back(line);
    }
    rows.erase(rows.begin());  // the header

    std::vector<std::string> fromJson;
    for (const JsonObject& object : RunJson())
        if (object.Type() == "file") fromJson.push_back(TableRow(object));
    EXPECT_GT(fromJson.size(), 50u);
    EXPECT_EQ(fromJson, rows);
}

// The list without its separators, blank lines and the line of the overflow
// file: one line per object, in the same order.
TEST_F(JsonLines, EveryObjectIsALineOfTheListInItsOrder) {
    Run({});
    std::vector<std::string> listed;
    for (const std::string& line : Lines(ReadFileBytes(cwd / "Files.lst"), "\r\n"))
        if (!line.empty() && line != kSeparator) listed.push_back(line);

    std::vector<std::string> fromJson;
    std::map<std::string, int> types;
    for (const JsonObject& object : RunJson()) {
        fromJson.push_back(ListLine(object));
        ++types[object.Type()];
    }
    EXPECT_EQ(fromJson, listed);
    // Every kind of object but the error is there.
    EXPECT_EQ(types.size(), 5u);
}

TEST_F(JsonLines, TheKeysOfEachTypeInTheirOrder) {
    const std::map<std::string, std::vector<std::string>> keys = {
        {"folder", {"type", "path"}},
        {"image", {"type", "folder", "image", "hostName", "size", "format", "bootable"}},
        {"dir", {"type", "folder", "image", "path"}},
        {"disk", {"type", "folder", "image", "path", "size", "format"}},
        {"file", {"type", "folder", "image", "format", "bootable", "logicalDisk", "path", "name", "blocks", "address",
                  "size", "startBlock", "protected"}},
    };
    for (const JsonObject& object : RunJson()) {
        std::vector<std::string> wanted = keys.at(object.Type());
        if (object.Has("error")) {
            wanted.resize(object.Type() == "image" ? 4 : 5);
            wanted.push_back("error");
        }
        // A disk that is walked tells its room and files.
        if ((object.Type() == "image" || object.Type() == "disk") && object.Has("format") &&
            object.Text("format") != L"Unknown")
            wanted.insert(wanted.end(), {"usedBlocks", "freeBlocks", "files"});
        // A CSIDOS3 file's memory pages, and only a CSIDOS3 file's.
        if (object.Type() == "file" && object.Text("format") == L"CSIDOS3") wanted.push_back("pages");
        if (object.Has("date")) wanted.push_back("date");
        EXPECT_EQ(object.Keys(), wanted) << ListLine(object);
    }
}

TEST_F(JsonLines, DatesStartBlocksAndProtection) {
    struct Want {
        std::wstring image, name;
        std::string date;  // "" for none
        std::int64_t startBlock;
        bool isProtected;
    };
    const std::vector<Want> wanted = {
        {L"andos.dsk", L"README.TXT", "1997-06-12", 2, false},
        {L"andos.dsk", L"NODAY", "", 11, false},
        {L"dx.dsk", L"LEAP", "2024-02-29", 10, false},
        {L"dx.dsk", L"LAST.DAY", "2107-12-31", 12, false},
        {L"rt.dsk", L"HELLO.SAV", "1985-03-15", 20, false},
        {L"rt.dsk", L"DATA.TXT", "", 22, false},
        {L"micro.dsk", L"GAME.BIN", "", 10, false},
        {L"ИГРА.dsk", L"ИГРА \"1\"", "", 10, true},
        {L"ИГРА.dsk", L"A\\B", "", 11, false},
    };
    const std::vector<JsonObject> objects = RunJson();
    for (const Want& want : wanted) {
        const auto found = std::find_if(objects.begin(), objects.end(), [&](const JsonObject& object) {
            return object.Type() == "file" && object.Text("image") == want.image && object.Text("name") == want.name;
        });
        ASSERT_NE(found, objects.end()) << JsonObject::Narrow(want.name);
        EXPECT_EQ(found->Has("date") ? JsonObject::Narrow(found->Text("date")) : "", want.date);
        EXPECT_EQ(found->Number("startBlock"), want.startBlock);
        EXPECT_EQ(found->Flag("protected"), want.isProtected);
    }
}

// jq gives back every line as it was written: each is one valid compact object.
TEST_F(JsonLines, JqReadsEveryLineAsItIsWritten) {
    if (!HaveJq()) GTEST_SKIP() << "jq is not installed";
    Run({"--json", "--hash"});
    int status = 0;
    const std::string written = ReadFileBytes(cwd / "Files.jsonl");
    const std::string read = CommandOutput("jq -c . '" + (cwd / "Files.jsonl").string() + "'", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(read, written);
    EXPECT_GT(Lines(written, "\n").size(), 100u);
}

// Extracting and hashing read the same bytes: the hashes of the file objects are
// those sha256sum gives for the files extraction wrote, one for one.
TEST_F(JsonLines, HashesAreThoseOfTheExtractedFiles) {
    Run({"--json", "--hash", "--extract", "out"});
    std::vector<std::string> fromJson;
    for (const JsonObject& object : ReadJsonLines(ReadFileBytes(cwd / "Files.jsonl"))) {
        if (object.Type() != "file") continue;
        EXPECT_FALSE(object.Has("short"));
        fromJson.push_back(JsonObject::Narrow(object.Text("sha256")));
    }
    const std::vector<std::string> extracted = HashesOfFilesIn(cwd / "out");
    std::sort(fromJson.begin(), fromJson.end());
    EXPECT_GT(extracted.size(), 50u);
    EXPECT_EQ(fromJson, extracted);
    // The empty file's, spelled out.
    EXPECT_NE(std::find(fromJson.begin(), fromJson.end(),
                        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"),
              fromJson.end());
}

// Pairs of runs whose files must be the same bytes.
TEST_F(JsonLines, WhatOtherOptionsLeaveAlone) {
    struct Same {
        std::vector<std::string> first, second;
        std::vector<std::string> files;
    };
    const std::vector<Same> cases = {
        {{"--json"}, {"-c", "--json"}, {"Files.jsonl", "Files.txt"}},
        {{"--json"}, {"--json", "-c"}, {"Files.jsonl", "Files.txt"}},
        {{"--json"}, {"--json", "--utf8"}, {"Files.jsonl"}},
        {{}, {"--json"}, {"Files.txt"}},
        {{"--utf8"}, {"--utf8", "--json"}, {"Files.txt"}},
        {{}, {"--hash"}, {"Files.lst", "Files.txt"}},
        {{"-c"}, {"-c", "--hash"}, {"Files.csv", "Files.txt"}},
        {{"--json", "--hash"}, {"--json", "--hash", "--bin", "--extract", "out"}, {"Files.jsonl", "Files.txt"}},
    };
    for (const Same& c : cases) {
        fs::remove_all(cwd / "out");
        Run(c.first);
        std::map<std::string, std::string> first;
        for (const std::string& file : c.files) first[file] = ReadFileBytes(cwd / file);
        for (const std::string& file : c.files) fs::remove(cwd / file);
        Run(c.second);
        for (const std::string& file : c.files) EXPECT_EQ(ReadFileBytes(cwd / file), first[file]) << file;
        if (std::find(c.second.begin(), c.second.end(), "--json") != c.second.end()) {
            EXPECT_FALSE(fs::exists(cwd / "Files.csv")) << "-c wrote a table beside --json";
        }
        for (const std::string& file : c.files) fs::remove(cwd / file);
    }
}

TEST_F(JsonLines, ImagesWithTheirHostNamesAndReadErrors) {
    Run({"--json"});
    const std::string jsonl = ReadFileBytes(cwd / "Files.jsonl");
    const std::string folder = Folder();
    const std::vector<std::string> lines = {
        "{\"type\":\"image\",\"folder\":\"" + folder + "\",\"image\":\"pipe.img\",\"hostName\":\"pipe.img\","
        "\"error\":\"read error\"}\n",
        "{\"type\":\"image\",\"folder\":\"" + folder + "\",\"image\":\"tiny.img\",\"hostName\":\"tiny.img\","
        "\"error\":\"read error\"}\n",
        "{\"type\":\"image\",\"folder\":\"" + folder + "\",\"image\":\"\xD0\x98\xD0\x93\xD0\xA0\xD0\x90.dsk\","
        "\"hostName\":\"\xD0\x98\xD0\x93\xD0\xA0\xD0\x90.DSK\",\"size\":7168,\"format\":\"MKDOS\",\"bootable\":false,"
        "\"usedBlocks\":0,\"freeBlocks\":0,\"files\":2}\n",
        "{\"type\":\"image\",\"folder\":\"" + folder + "\",\"image\":\"a?b.dsk\",\"hostName\":\"a?b.dsk\",\"size\":6144,"
        "\"format\":\"MicroDOS\",\"bootable\":false,\"usedBlocks\":1,\"freeBlocks\":null,\"files\":1}\n",
        "{\"type\":\"disk\",\"folder\":\"" + folder + "\",\"image\":\"hard.img\",\"path\":\"/F:\",\"size\":51200,"
        "\"error\":\"io error\"}\n",
        "{\"type\":\"file\",\"folder\":\"" + folder + "\",\"image\":\"\xD0\x98\xD0\x93\xD0\xA0\xD0\x90.dsk\","
        "\"format\":\"MKDOS\",\"bootable\":false,\"logicalDisk\":false,\"path\":\"/\",\"name\":\"A\\\\B\",\"blocks\":1,"
        "\"address\":0,\"size\":20,\"startBlock\":11,\"protected\":false}\n",
    };
    for (const std::string& line : lines) EXPECT_NE(jsonl.find(line), std::string::npos) << line;
}

// A file whose data runs past the end of its image: the hash is that of the bytes
// extraction writes, and the object says they ran short.
TEST(JsonLinesHashes, ShortDataIsMarkedAndHashedAsExtracted) {
    TempDir archive, cwd;
    DiskBuilder disk(11 * kDiskBlock);
    MicrodosFamilyMark(disk);
    MicrodosCatalog(disk, 2, {{0, 0, L"CUT", 10, 2, 01000, 1000}, {0, 0, L"WHOLE", 9, 1, 0, 100}});
    disk.text(10 * kDiskBlock, FreshContent(512)).text(9 * kDiskBlock, FreshContent(100));
    WriteImage(archive / "cut.dsk", disk);
    RunVolcat(cwd.path(), {"--json", "--hash", "--extract", "out", archive.path().string()});

    std::map<std::string, JsonObject> files;
    for (const JsonObject& object : ReadJsonLines(ReadFileBytes(cwd / "Files.jsonl")))
        if (object.Type() == "file") files[JsonObject::Narrow(object.Text("name"))] = object;
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files["CUT"].Has("short") && files["CUT"].Flag("short"));
    EXPECT_FALSE(files["WHOLE"].Has("short"));
    for (const std::string name : {"CUT", "WHOLE"}) {
        int status = 0;
        const std::string sum = CommandOutput("sha256sum '" + (cwd / "out" / "cut.dsk" / name).string() + "'", status);
        EXPECT_EQ(sum.substr(0, 64), JsonObject::Narrow(files[name].Text("sha256"))) << name;
    }
    EXPECT_EQ(fs::file_size(cwd / "out" / "cut.dsk" / "CUT"), 512u);
}

// What one image gives back is bounded alike for extraction and hashes: 40 walks
// of one directory list a 64 KiB file 40 times, more than the image's budget.
// The file the budget runs out in is hashed as extraction cuts it; later files
// get no data at all, and extraction skips them.
TEST(JsonLinesHashes, TheImageBudgetBoundsHashesAsItBoundsExtraction) {
    TempDir archive, cwd;
    DiskBuilder disk(20 * kDiskBlock);
    MkdosMarks(disk);
    std::vector<MicrodosRecord> records(40, MarkedDirectory(1, 0, L"D"));
    records.push_back({0, 1, L"BIG", 20, 128, 0, 0});
    records.push_back({0, 1, L"TINY", 19, 1, 0, 1});
    MicrodosCatalog(disk, static_cast<std::uint16_t>(records.size()), records);
    disk.text(20 * kDiskBlock, FreshContent(65536)).text(19 * kDiskBlock, FreshContent(1));
    WriteImage(archive / "budget.img", disk);
    EXPECT_EQ(RunVolcat(cwd.path(), {"--json", "--hash", "--extract", "out", archive.path().string()}).exitCode, 3);

    const std::string nothing = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    std::vector<std::string> hashed;
    int cut = 0, skipped = 0;
    for (const JsonObject& object : ReadJsonLines(ReadFileBytes(cwd / "Files.jsonl"))) {
        if (object.Type() != "file") continue;
        const std::string hash = JsonObject::Narrow(object.Text("sha256"));
        if (!object.Has("short")) {
            hashed.push_back(hash);
        } else if (hash == nothing) {
            ++skipped;
        } else {
            ++cut;
            hashed.push_back(hash);
        }
    }
    EXPECT_EQ(cut, 1);
    EXPECT_GT(skipped, 20);
    std::sort(hashed.begin(), hashed.end());
    EXPECT_EQ(hashed, HashesOfFilesIn(cwd / "out"));
}

// A directory that holds itself: directory 1 lists directory 1 again.
DiskBuilder SelfNestingDisk() {
    DiskBuilder disk(12 * kDiskBlock);
    MkdosMarks(disk);
    MicrodosCatalog(disk, 2, {MarkedDirectory(1, 0, L"D"), MarkedDirectory(1, 1, L"D")});
    return disk;
}

TEST(JsonLinesErrors, ErrorObjectsCarryTheirFolderAndImage) {
    TempDir archive, cwd;
    SelfNestingDisk().writeTo(archive / "self.img");
    const std::string folder = archive.path().string();
    ASSERT_EQ(RunVolcat(cwd.path(), {"--json", folder}).exitCode, 0);
    const std::string jsonl = ReadFileBytes(cwd / "Files.jsonl");
    EXPECT_NE(jsonl.find("{\"type\":\"error\",\"message\":\"Recursion overflow!\",\"folder\":\"" + folder +
                         "/\",\"image\":\"self.img\"}\n"),
              std::string::npos)
        << jsonl;

    // A start folder that cannot be entered leaves the list as it was.
    EXPECT_EQ(RunVolcat(cwd.path(), {"--json", "missing"}).exitCode, 3);
    EXPECT_EQ(ReadFileBytes(cwd / "Files.jsonl"), jsonl);
}

// An archive that cannot be read is an error object with libarchive's reason;
// the run exits 3.
TEST(JsonLinesErrors, AnArchiveThatCannotBeRead) {
    TempDir archive, cwd;
    WriteFileBytes(archive / "NOTES.zip", "not an archive at all");
    const std::string folder = archive.path().string();
    ASSERT_EQ(RunVolcat(cwd.path(), {"--json", "--archives", folder}).exitCode, 3);
    EXPECT_EQ(ReadFileBytes(cwd / "Files.jsonl"),
              "{\"type\":\"folder\",\"path\":\"" + folder + "\"}\n"
              "{\"type\":\"folder\",\"path\":\"" + folder + "/NOTES.zip\"}\n"
              "{\"type\":\"error\",\"message\":\"Unable to read the archive\",\"folder\":\"" + folder +
                  "/NOTES.zip/\",\"reason\":\"Unrecognized archive format\"}\n");
}

// Subfolders that cannot be entered or listed. Root enters and reads any folder,
// so root runs the program as nobody.
TEST(JsonLinesErrors, FolderThatCannotBeListed) {
    const auto run = UnprivilegedRun::Prepare();
    if (!run) GTEST_SKIP() << kCannotBecomeNobody;
    const FolderWithPermissions closed(run->archive / "closed", fs::perms::none);
    const FolderWithPermissions unlisted(run->archive / "unlisted", kSearchOnly);
    const std::string f = run->archive.path().string();
    const VolcatRun result = RunVolcat(run->cwd.path(), {"--json", "-r", f}, run->asUser);
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(ReadFileBytes(run->cwd / "Files.jsonl"),
              "{\"type\":\"folder\",\"path\":\"" + f + "\"}\n"
              "{\"type\":\"folder\",\"path\":\"" + f + "/closed\"}\n"
              "{\"type\":\"error\",\"message\":\"Unable to enter the dir\",\"folder\":\"" + f + "/closed/\"}\n"
              "{\"type\":\"folder\",\"path\":\"" + f + "/unlisted\"}\n"
              "{\"type\":\"error\",\"message\":\"Nothing at all in current directory!\",\"folder\":\"" + f +
                  "/unlisted/\"}\n");
}

}  // namespace
}  // namespace volcat::test
