// --usage: one record per disk on standard output, no list written, exit 3 when a
// disk shows a problem; and the room of each disk in the JSON listing.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>

#include "support/JsonLine.h"
#include "support/TempDir.h"
#include "support/UsageDisks.h"
#include "support/VolcatRunner.h"

namespace volcat::test {
namespace {

// Fixture for the --usage tests: SetUp writes four images into a fresh temp folder, one sound
// MKDOS disk and three that each trip a different problem, and each TEST_F gets its own folder.
class UsageCommand : public ::testing::Test {
protected:
    void SetUp() override {
        MkdosDisk().writeTo(dir_ / "a.bkd");
        // The same MKDOS disk cut to 80 blocks of image, while its own tables still speak of 100;
        // that gap is the "20 blocks short" problem expected for b.bkd.
        MkdosDisk().resize(80 * kDiskBlock).writeTo(dir_ / "b.bkd");
        // 1024 bytes: the expected record for c.dsk says the image cannot be read, unlike d.dsk,
        // which is read but matched by no format.
        DiskBuilder(1024).writeTo(dir_ / "c.dsk");
        DiskBuilder(20 * kDiskBlock).writeTo(dir_ / "d.dsk");
    }
    TempDir dir_;
};

TEST_F(UsageCommand, TextRecordsWithTheirProblemsAndNoList) {
    // Giving "." reports every image in the folder; b, c and d each carry a problem, so the run
    // must exit 3.
    const VolcatRun run = RunVolcat(dir_.path(), {"--usage", "."});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(run.out,
              "Format       Size  Image  Files  Dirs  Disks   Used   Free  Largest    Slots  Disk\n"
              "MKDOS         100    100      2     1      0     45     55       50    4/200  ./a.bkd\n"
              "MKDOS         100     80      2     1      0     45     55       50    4/200  ./b.bkd\n"
              "    problem: trimmed image: the disk has 100 blocks, the image holds 80 (20 blocks short)\n"
              "Unknown         -      -      -     -      -      -      -        -        -  ./c.dsk\n"
              "    problem: the image cannot be read\n"
              "Unknown         -      -      -     -      -      -      -        -        -  ./d.dsk\n"
              "    problem: not a disk of a known format\n");
    EXPECT_EQ(run.err, "");
    // --usage writes no listing, so neither list file may appear in the folder.
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Files.lst"));
    EXPECT_FALSE(std::filesystem::exists(dir_ / "Files.txt"));
}

TEST_F(UsageCommand, SoundDisksExitZero) {
    const VolcatRun run = RunVolcat(dir_.path(), {"--usage", "a.bkd"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The substring after the first newline skips the header row and compares only the record;
    // a.bkd alone has no problem, hence exit 0.
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1),
              "MKDOS         100    100      2     1      0     45     55       50    4/200  ./a.bkd\n");
}

TEST_F(UsageCommand, JsonObjectPerDiskWithItsKeysAndProblems) {
    const VolcatRun run = RunVolcat(dir_.path(), {"--usage", "--json", "."});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    const auto lines = ReadJsonLines(run.out);
    // The JSON form has no header: exactly one object per image, four here.
    ASSERT_EQ(lines.size(), 4u) << run.out;
    EXPECT_EQ(run.out.substr(0, run.out.find('\n') + 1),
              "{\"type\":\"usage\",\"folder\":\"./\",\"image\":\"a.bkd\",\"format\":\"MKDOS\",\"diskBlocks\":100,"
              "\"imageBlocks\":100,\"files\":2,\"dirs\":1,\"logicalDisks\":0,\"usedBlocks\":45,\"freeBlocks\":55,"
              "\"largestFree\":50,\"freeAreas\":2,\"slotsUsed\":4,\"slotsTotal\":200,\"problems\":[],\"notes\":[]}\n");
    EXPECT_EQ(lines[1].Find("problems")->strings,
              std::vector<std::wstring>{L"trimmed image: the disk has 100 blocks, the image holds 80 (20 blocks short)"});
    // A record that could not be read keeps only "error" beside the common keys, and an unknown
    // format keeps "format"; neither carries the room keys.
    EXPECT_EQ(lines[2].Keys(), (std::vector<std::string>{"type", "folder", "image", "error", "problems", "notes"}));
    EXPECT_EQ(lines[2].Find("problems")->strings, std::vector<std::wstring>{L"the image cannot be read"});
    EXPECT_EQ(lines[3].Keys(), (std::vector<std::string>{"type", "folder", "image", "format", "problems", "notes"}));
    EXPECT_EQ(lines[3].Text("format"), L"Unknown");
    EXPECT_EQ(lines[3].Find("problems")->strings, std::vector<std::wstring>{L"not a disk of a known format"});
}

// Nothing vouches for a disk no reader knows: a health check cannot pass it.
TEST_F(UsageCommand, AnImageOfNoKnownFormatAloneIsAProblem) {
    const VolcatRun run = RunVolcat(dir_.path(), {"--usage", "d.dsk"});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    EXPECT_EQ(run.out.substr(run.out.find('\n') + 1),
              "Unknown         -      -      -     -      -      -      -        -        -  ./d.dsk\n"
              "    problem: not a disk of a known format\n");
}

// A tentative file is a state RT-11 itself leaves and reclaims: a note, exit 0;
// a real fault beside it still gives exit 3.
TEST(UsageNotes, AnRt11TentativeFileIsANoteNotAProblem) {
    TempDir dir;
    // Both disks get the same entry list and differ only in size: 85 blocks for r.dsk, 80 for
    // short.dsk, which gives short.dsk one problem beside its note.
    Rt11Disk({{02000, "A", 10}, {0400, "NEW", 25}, {01000, "", 30}}, 85).writeTo(dir / "r.dsk");
    Rt11Disk({{02000, "A", 10}, {0400, "NEW", 25}, {01000, "", 30}}, 80).writeTo(dir / "short.dsk");
    const VolcatRun sound = RunVolcat(dir.path(), {"--usage", "r.dsk"});
    EXPECT_EQ(sound.exitCode, 0) << sound.err;
    // The tentative entry is reported as a note and counts in no problem, so r.dsk alone exits 0.
    EXPECT_EQ(sound.out.substr(sound.out.find('\n') + 1),
              "RT-11          85     85      1     0      0     55     30       30      1/4  ./r.dsk\n"
              "    note: tentative file \"NEW.BIN\" (a write never closed)\n");

    // Over the whole folder short.dsk's problem turns the exit to 3; lines[0] is r.dsk and
    // lines[1] is short.dsk, both with the same note.
    const VolcatRun json = RunVolcat(dir.path(), {"--usage", "--json", "."});
    EXPECT_EQ(json.exitCode, 3) << json.err;
    const auto lines = ReadJsonLines(json.out);
    ASSERT_EQ(lines.size(), 2u) << json.out;
    EXPECT_EQ(lines[0].Find("notes")->strings, std::vector<std::wstring>{L"tentative file \"NEW.BIN\" (a write never closed)"});
    EXPECT_EQ(lines[0].Find("problems")->strings, std::vector<std::wstring>{});
    EXPECT_EQ(lines[1].Find("notes")->strings, std::vector<std::wstring>{L"tentative file \"NEW.BIN\" (a write never closed)"});
    // Only the number of short.dsk's problems is checked, not their wording.
    EXPECT_EQ(lines[1].Find("problems")->strings.size(), 1u);
}

// A hard disk and each of its partitions are a record each; a partition past the
// end of the image is one that cannot be read.
TEST(UsageOfHardDisks, EveryPartitionIsADiskOfItsOwn) {
    TempDir dir;
    // A partition C: holding an MKDOS disk and a 100-block D: that the image does not reach; the
    // output is one record for the image and one per partition, three in all.
    AltproImage(false, {{1, 100, MkdosDisk()}, {8, 100, {}}}).writeTo(dir / "hard.hdi");
    const VolcatRun run = RunVolcat(dir.path(), {"--usage", "--json", "hard.hdi"});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    const auto lines = ReadJsonLines(run.out);
    ASSERT_EQ(lines.size(), 3u) << run.out;
    EXPECT_EQ(lines[0].Text("format"), L"AltPro HDD");
    EXPECT_EQ(lines[0].Number("logicalDisks"), 2);
    // The overrun is the image record's problem, while D:'s own record carries an "io error"
    // instead.
    EXPECT_EQ(lines[0].Find("problems")->strings, std::vector<std::wstring>{L"partition D: runs 100 blocks past the image's end"});
    EXPECT_EQ(lines[1].Text("path"), L"/C:");
    EXPECT_EQ(lines[1].Text("format"), L"MKDOS");
    EXPECT_EQ(lines[1].Number("freeBlocks"), 55);
    EXPECT_EQ(lines[1].Find("problems")->strings, std::vector<std::wstring>{});
    EXPECT_EQ(lines[2].Text("path"), L"/D:");
    EXPECT_EQ(lines[2].Text("error"), L"io error");
}

TEST(UsageInTheListing, ImageAndDiskObjectsCarryTheirRoomAndFiles) {
    TempDir dir;
    MkdosDisk().writeTo(dir / "a.bkd");
    Rt11Disk().writeTo(dir / "r.dsk");
    // The JSON listing goes to standard output and the text listing to /dev/null.
    const VolcatRun run = RunVolcat(dir.path(), {"--json", "-l", "-", "-t", "/dev/null", "."});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::tuple<std::wstring, std::int64_t, std::int64_t, std::int64_t>> rooms;
    // Only objects of type "image" are collected; other listing objects are skipped.
    for (const JsonObject& object : ReadJsonLines(run.out))
        if (object.Type() == "image")
            rooms.emplace_back(object.Text("image"), object.Number("usedBlocks"), object.Number("freeBlocks"),
                               object.Number("files"));
    EXPECT_EQ(rooms, (decltype(rooms){{L"a.bkd", 45, 55, 2}, {L"r.dsk", 35, 30, 2}}));
}

// What mtools and dosfstools count on the same ANDOS disk: mdir's bytes free and
// fsck.fat's clusters in use of the total. fsck.fat also complains of BK names
// and exits 1 for them alone, so only its count is read.
std::string Output(const std::string& command) {
    // Runs the command through the shell and returns its whole standard output; if popen fails the
    // result is empty, and pclose's exit status is dropped, so fsck.fat's exit 1 does not matter.
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        // Reads in 4096-byte chunks until fread returns 0 at end of stream.
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
        ::pclose(pipe);
    }
    return text;
}

TEST(UsageOfAndos, FreeSpaceIsWhatMtoolsAndDosfstoolsCount) {
    // Both tools must be on the PATH, or the test is skipped rather than failed.
    if (std::system("command -v mdir >/dev/null && command -v fsck.fat >/dev/null") != 0)
        GTEST_SKIP() << "mtools or dosfstools not installed";
    TempDir dir;
    AndosDisk(1600, 1600).writeTo(dir / "a.dsk");
    const VolcatRun run = RunVolcat(dir.path(), {"--usage", "--json", "a.dsk"});
    const auto lines = ReadJsonLines(run.out);
    ASSERT_EQ(lines.size(), 1u) << run.out;
    const std::int64_t freeBlocks = lines[0].Number("freeBlocks");
    EXPECT_EQ(lines[0].Find("problems")->strings, std::vector<std::wstring>{});

    std::smatch match;
    std::string digits;
    // MTOOLS_SKIP_CHECK=1 makes mtools skip its sanity checks of the image; "::" is the root of
    // the image given by -i, and 2>&1 keeps any complaint in the text shown on failure.
    const std::string mdir = Output("MTOOLS_SKIP_CHECK=1 mdir -i '" + (dir / "a.dsk").string() + "' :: 2>&1");
    ASSERT_TRUE(std::regex_search(mdir, match, std::regex("([0-9 ]+) bytes free"))) << mdir;
    // mdir groups digits with spaces, so "1 234 560" becomes "1234560" before stoll.
    for (const char c : match[1].str())
        if (c != ' ') digits += c;
    // Free space in bytes equals free blocks of 512 bytes each.
    EXPECT_EQ(std::stoll(digits), freeBlocks * 512) << mdir;

    const std::string fsck = Output("fsck.fat -n '" + (dir / "a.dsk").string() + "' 2>&1");
    ASSERT_TRUE(std::regex_search(fsck, match, std::regex("([0-9]+)/([0-9]+) clusters"))) << fsck;
    // The test counts one cluster as 4 blocks: with 400 clusters in all and 100 in use, (400 -
    // 100) * 4 = 1200 free blocks must match.
    EXPECT_EQ((std::stoll(match[2].str()) - std::stoll(match[1].str())) * 4, freeBlocks) << fsck;
}

// The real disks: those known sound show no problem, MKDOS 2.10's room is what its
// own panel shows (1258 used, 342 free), and the damage known on them is found.
TEST(UsageOfSamples, SoundDisksAreSoundAndKnownDamageIsFound) {
    // VOLCAT_SAMPLES is a path set at build time; without all three key samples the test is
    // skipped.
    const std::filesystem::path samples = VOLCAT_SAMPLES;
    for (const char* name : {"MKDOS210.bkd", "ANDOS330.DSK", "test.hdi"})
        if (!std::filesystem::exists(samples / name)) GTEST_SKIP() << "no samples";
    const VolcatRun run = RunVolcat(samples, {"--usage", "--json", "."});
    EXPECT_EQ(run.exitCode, 3) << run.err;
    std::map<std::wstring, std::vector<std::wstring>> problems;
    for (const JsonObject& record : ReadJsonLines(run.out)) {
        // A partition's key joins image and path, so "test.hdi" with path "/C:" becomes
        // "test.hdi/C:".
        const std::wstring disk = record.Text("image") + (record.Has("path") ? record.Text("path") : L"");
        problems[disk] = record.Find("problems")->strings;
        if (disk == L"MKDOS210.bkd") {
            EXPECT_EQ(record.Number("usedBlocks"), 1258);
            EXPECT_EQ(record.Number("freeBlocks"), 342);
        }
    }
    // These samples are checked only where present, and each must show no problem.
    for (const wchar_t* sound : {L"MKDOS210.bkd", L"AODOS210.bkd", L"NORDBK10.bkd", L"NORDBK10.bkd/F:",
                                 L"CSIDOS_330.dsk", L"andos_test.dsk", L"rt11v4_1.img"})
        if (problems.contains(sound)) {
            EXPECT_EQ(problems[sound], std::vector<std::wstring>{}) << sound;
        }
    // operator[] yields an empty vector for a disk with no record, so a missing record fails here
    // instead of passing.
    EXPECT_EQ(problems[L"ANDOS330.dsk"],
              std::vector<std::wstring>{L"the boot block claims 1800 sectors, the image holds 1600"});
    EXPECT_EQ(problems[L"test.hdi/C:"],
              std::vector<std::wstring>{L"the boot block claims 1600 sectors, the image holds 136"});
    // desolate01.img is optional; when present, no reader may claim it.
    if (problems.contains(L"desolate01.img")) {
        EXPECT_EQ(problems[L"desolate01.img"], std::vector<std::wstring>{L"not a disk of a known format"});
    }
}

}  // namespace
}  // namespace volcat::test
