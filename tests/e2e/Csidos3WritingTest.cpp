// CSIDOS3 written through the real binary: round trips, refusals that leave the
// image byte for byte, --pages, and CSIDOS 3.30 itself as the judge: it reads
// what VOLCAT wrote, and changes a copy of a disk as VOLCAT changes another.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "readers/CFlpCsidos3.h"
#include "support/BkEmulator.h"
#include "support/CatalogueLayouts.h"
#include "support/DiskBuilder.h"
#include "support/TempDir.h"
#include "support/UsageDisks.h"
#include "support/VolcatRunner.h"
#include "support/WriteFaults.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Extracted(const fs::path& dir, const std::string& image) {
    const fs::path out = dir / "out";
    fs::remove_all(out);
    const VolcatRun run = RunVolcat(dir, {"--extract", out.string(), "-l", "/dev/null", "-t", "/dev/null", image});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, std::string> files;
    if (!fs::exists(out)) return files;
    for (const auto& entry : fs::recursive_directory_iterator(out))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), out).string()] = ReadFileBytes(entry.path());
    return files;
}

std::string Json(const fs::path& dir, const std::string& image) {
    const VolcatRun run = RunVolcat(dir, {"--json", "-l", "-", image});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

void ExpectSound(const fs::path& dir, const std::string& image) {
    const VolcatRun usage = RunVolcat(dir, {"--usage", image});
    EXPECT_EQ(usage.exitCode, 0) << usage.out << usage.err;
}

std::string Data(std::size_t length, std::size_t seed = 0) {
    std::string data(length, '\0');
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<char>('a' + (i * 7 + length + seed) % 26);
    return data;
}

void Change(const fs::path& dir, const std::vector<std::string>& arguments) {
    const VolcatRun run = RunVolcat(dir, arguments);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
}

// --new, files of 1, 511, 512 and 513 bytes, more than 127 blocks, a directory and
// a file in it, a delete and the room taken again, --overwrite, a full disk; after
// each step the listing, extraction and the usage checks agree with what was done.
TEST(WritingCsidos3, RoundTrip) {
    TempDir dir;
    const std::string image = "disk.dsk";
    Change(dir.path(), {"--new", "csidos", image});
    ExpectSound(dir.path(), image);
    EXPECT_TRUE(Extracted(dir.path(), image).empty());
    std::map<std::string, std::string> want;
    for (const std::size_t length : {1, 511, 512, 513, 70000}) {
        SCOPED_TRACE(length);
        const std::string name = "f" + std::to_string(length) + ".bin";
        WriteFileBytes(dir / name, Data(length));
        Change(dir.path(), {"--add", name, image});
        std::string data = Data(length);
        // 128 blocks and more: the length is kept in blocks, the rest of the last one 0.
        if (length > 65024) data.resize((length + 511) / 512 * 512, '\0');
        want["disk.dsk/" + name] = data;
        ExpectSound(dir.path(), image);
        EXPECT_EQ(Extracted(dir.path(), image), want);
        EXPECT_NE(Json(dir.path(), image).find("\"name\":\"" + name + "\""), std::string::npos);
    }
    Change(dir.path(), {"--mkdir", "/sub", image});
    Change(dir.path(), {"--add", "f1.bin", "--into", "/sub", image});
    want["disk.dsk/sub/f1.bin"] = want["disk.dsk/f1.bin"];
    EXPECT_EQ(Extracted(dir.path(), image), want);
    ExpectSound(dir.path(), image);

    Change(dir.path(), {"--delete", "/f512.bin", image});
    want.erase("disk.dsk/f512.bin");
    EXPECT_EQ(Extracted(dir.path(), image), want);
    ExpectSound(dir.path(), image);
    EXPECT_EQ(Json(dir.path(), image).find("f512.bin"), std::string::npos);
    // The freed block is the first hole: the file goes back where it was.
    Change(dir.path(), {"--add", "f513.bin", "--as", "again", image});
    Change(dir.path(), {"--add", "f512.bin", image});
    want["disk.dsk/again"] = want["disk.dsk/f513.bin"];
    want["disk.dsk/f512.bin"] = Data(512);
    EXPECT_EQ(Extracted(dir.path(), image), want);
    ExpectSound(dir.path(), image);
    EXPECT_NE(Json(dir.path(), image).find("\"name\":\"f512.bin\",\"blocks\":1,\"address\":512,\"size\":512,\"startBlock\":12,"),
              std::string::npos);

    EXPECT_EQ(RunVolcat(dir.path(), {"--add", "f512.bin", image}).exitCode, 2);
    Change(dir.path(), {"--add", "f1.bin", "--as", "f512.bin", "--overwrite", image});
    want["disk.dsk/f512.bin"] = Data(1);
    EXPECT_EQ(Extracted(dir.path(), image), want);
    Change(dir.path(), {"--delete", "/sub/f1.bin", image});
    Change(dir.path(), {"--delete", "/sub", image});
    want.erase("disk.dsk/sub/f1.bin");
    EXPECT_EQ(Extracted(dir.path(), image), want);
    ExpectSound(dir.path(), image);

    const std::string before = ReadFileBytes(dir / image);
    WriteFileBytes(dir / "big.bin", std::string(1590 * 512, 'b'));
    const VolcatRun full = RunVolcat(dir.path(), {"--add", "big.bin", image});
    EXPECT_EQ(full.exitCode, 2);
    EXPECT_EQ(full.err.rfind("volcat: disk.dsk: no room for \"big.bin\": it needs 1590 blocks, the largest free area holds ", 0), 0u)
        << full.err;
    EXPECT_EQ(ReadFileBytes(dir / image), before);
    EXPECT_TRUE(Copies(dir.path()).empty());
}

// The pages a file loads into go onto the disk with --pages and come back in the
// JSON listing as the panel shows them; a file replaced keeps its pages.
TEST(WritingCsidos3, PagesInAndOut) {
    TempDir dir;
    Change(dir.path(), {"--new", "CSIDOS3", "disk.dsk"});
    WriteFileBytes(dir / "game.bin", Data(600));
    Change(dir.path(), {"--add", "game.bin", "--pages", "7:6", "--address", "040000", "disk.dsk"});
    Change(dir.path(), {"--add", "game.bin", "--as", "plain.bin", "disk.dsk"});
    std::string json = Json(dir.path(), "disk.dsk");
    EXPECT_NE(json.find("\"name\":\"game.bin\",\"blocks\":2,\"address\":16384,\"size\":600,\"startBlock\":10,"
                        "\"protected\":false,\"pages\":\"7:6\"}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"name\":\"plain.bin\",\"blocks\":2,\"address\":512,\"size\":600,\"startBlock\":12,"
                        "\"protected\":false,\"pages\":\"1-1\"}"),
              std::string::npos)
        << json;
    WriteFileBytes(dir / "game.bin", Data(600, 5));
    Change(dir.path(), {"--add", "game.bin", "--overwrite", "disk.dsk"});
    EXPECT_EQ(Extracted(dir.path(), "disk.dsk").at("disk.dsk/game.bin"), Data(600, 5));
    json = Json(dir.path(), "disk.dsk");
    // The file deleted is the first hole: the new one takes its place, address and pages.
    EXPECT_NE(json.find("\"address\":16384,\"size\":600,\"startBlock\":10,\"protected\":false,\"pages\":\"7:6\"}"),
              std::string::npos)
        << json;
    // No other format's listing gains the field.
    MkdosDisk().writeTo(dir / "mkdos.img");
    EXPECT_EQ(Json(dir.path(), "mkdos.img").find("pages"), std::string::npos);
}

struct Refusal {
    std::string what;
    std::function<void(const fs::path&)> setUp;
    std::vector<std::string> arguments;
    std::string error;
};

// Each is refused with exit 2 and leaves the image byte for byte.
TEST(WritingCsidos3, RefusalsLeaveTheImage) {
    const auto blank = [](const fs::path& d) {
        ASSERT_EQ(RunVolcat(d, {"--new", "CSIDOS3", "disk.dsk"}).exitCode, 0);
        WriteFileBytes(d / "a.bin", "abc");
        ASSERT_EQ(RunVolcat(d, {"--add", "a.bin", "--protect", "disk.dsk"}).exitCode, 0);
    };
    const std::vector<Refusal> cases = {
        {"--pages elsewhere", [](const fs::path& d) { MkdosDisk().writeTo(d / "disk.dsk"); WriteFileBytes(d / "a.bin", "x"); },
         {"--add", "a.bin", "--pages", "5-3", "disk.dsk"},
         "volcat: disk.dsk: --pages is for CSIDOS3 disks: MKDOS keeps no memory pages\n"},
        {"a name too long", blank, {"--add", "a.bin", "--as", "longer-name.bin", "disk.dsk"},
         "volcat: disk.dsk: name \"longer-name.bin\" does not fit: CSIDOS3 names are 8 characters and an extension of 3\n"},
        {"exists",
         [&](const fs::path& d) {
             blank(d);
             ASSERT_EQ(RunVolcat(d, {"--add", "a.bin", "--as", "b.bin", "disk.dsk"}).exitCode, 0);
         },
         {"--add", "a.bin", "--as", "b.bin", "disk.dsk"}, "volcat: disk.dsk: /b.bin exists (--overwrite replaces it)\n"},
        {"protected", blank, {"--delete", "/a.bin", "disk.dsk"}, "volcat: disk.dsk: /a.bin is protected\n"},
        {"an empty file", [&](const fs::path& d) { blank(d); WriteFileBytes(d / "e.bin", ""); },
         {"--add", "e.bin", "disk.dsk"},
         "volcat: disk.dsk: the file is empty: how CSIDOS keeps a file of 0 bytes is not known\n"},
        {"an unsound disk", [](const fs::path& d) { Csidos3Disk(17).writeTo(d / "disk.dsk"); },
         {"--mkdir", "/N", "disk.dsk"}, "volcat: disk.dsk: "},
        {"a size CSIDOS was not seen making", [](const fs::path&) {}, {"--new", "CSIDOS3", "--size", "800", "new.dsk"},
         "volcat: new.dsk: a CSIDOS3 disk of 800 blocks cannot be made: CSIDOS's own blank disk was seen with 1600 blocks only\n"},
        {"malformed pages", blank, {"--add", "a.bin", "--pages", "8-1", "disk.dsk"},
         "volcat: invalid pages '8-1': P0-P1 or P0:P1, pages 0 to 7\n"},
        {"pages without --add", blank, {"--mkdir", "/N", "--pages", "1-2", "disk.dsk"},
         "volcat: --mkdir cannot go with --pages\n"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.setUp(dir.path());
        const std::string before = fs::exists(dir / "disk.dsk") ? ReadFileBytes(dir / "disk.dsk") : "";
        const VolcatRun run = RunVolcat(dir.path(), c.arguments);
        EXPECT_EQ(run.exitCode, 2) << run.err;
        EXPECT_EQ(run.err.substr(0, c.error.size()), c.error);
        if (c.error.ends_with("\n") && !c.error.starts_with("volcat: invalid") && !c.error.starts_with("volcat: --")) {
            EXPECT_EQ(run.err, c.error);
        }
        EXPECT_EQ(run.out, "");
        if (!before.empty()) {
            EXPECT_EQ(ReadFileBytes(dir / "disk.dsk"), before);
        }
        EXPECT_FALSE(fs::exists(dir / "new.dsk"));
        EXPECT_TRUE(Copies(dir.path()).empty());
    }
}

// A copy that does not read back as planned: exit 3, the image as it was.
TEST(WritingCsidos3, AFailedVerificationLeavesTheImage) {
    TempDir dir;
    Change(dir.path(), {"--new", "CSIDOS3", "disk.dsk"});
    // The damage flips a byte of a file the change leaves, found by its first bytes.
    WriteFileBytes(dir / "old.bin", "the bytes of a file already there");
    WriteFileBytes(dir / "new.bin", "hello");
    Change(dir.path(), {"--add", "old.bin", "disk.dsk"});
    const std::string bytes = ReadFileBytes(dir / "disk.dsk");
    const VolcatRun damaged = VolcatProcess(VOLCAT_FAULTY_WRITE_BINARY, dir.path(), {"--add", "new.bin", "disk.dsk"},
                                            [] { ::setenv("VOLCAT_TEST_DAMAGE", "1", 1); })
                                  .Finish();
    EXPECT_EQ(damaged.exitCode, 3);
    EXPECT_TRUE(damaged.err.starts_with("volcat: disk.dsk: verification failed: ")) << damaged.err;
    EXPECT_EQ(ReadFileBytes(dir / "disk.dsk"), bytes);
    EXPECT_TRUE(Copies(dir.path()).empty());
}

// The real system disk takes a file; every old file's item and bytes stay.
TEST(WritingCsidos3, TheSampleTakesAFile) {
    if (!fs::exists(BkSample("CSIDOS_330.DSK"))) GTEST_SKIP() << "no sample";
    TempDir dir;
    fs::copy_file(BkSample("CSIDOS_330.DSK"), dir / "disk.dsk");
    fs::permissions(dir / "disk.dsk", fs::perms::owner_write, fs::perm_options::add);
    const auto before = Extracted(dir.path(), "disk.dsk");
    const std::string lines = Json(dir.path(), "disk.dsk");
    WriteFileBytes(dir / "new.bin", Data(1500));
    Change(dir.path(), {"--add", "new.bin", "disk.dsk"});
    auto after = Extracted(dir.path(), "disk.dsk");
    EXPECT_EQ(after["disk.dsk/new.bin"], Data(1500));
    after.erase("disk.dsk/new.bin");
    EXPECT_EQ(after, before);
    // Every old line of the listing as it was but the image's own counts.
    std::string old = Json(dir.path(), "disk.dsk");
    std::size_t kept = 0;
    for (std::size_t start = 0, end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = lines.substr(start, end - start + 1);
        if (line.find("\"type\":\"file\"") != std::string::npos) {
            EXPECT_NE(old.find(line), std::string::npos) << line;
            ++kept;
        }
    }
    EXPECT_GT(kept, 90u);
    ExpectSound(dir.path(), "disk.dsk");
}

// ---- CSIDOS 3.30 as the judge ----

// A disk of 1600 blocks as CSIDOS's own: entries from slot 0, every data block
// full of bytes that are not 0.
struct Entry {
    std::uint8_t status;
    std::string name11;
    std::uint8_t mode;
    std::uint16_t first;
    std::uint16_t address;
    std::uint16_t length;
};

DiskBuilder Disk(const std::vector<Entry>& entries) {
    DiskBuilder disk(1600 * kDiskBlock);
    Csidos3Marks(disk).word(02000, 2).word(02002, 1600);
    for (int block = 3; block < 10; ++block) disk.byte(block * kDiskBlock, static_cast<std::uint8_t>(block));
    for (std::size_t i = 10 * kDiskBlock; i < 100 * kDiskBlock; ++i) disk.byte(i, static_cast<std::uint8_t>(i % 253 + 1));
    for (int slot = 0; slot < static_cast<int>(entries.size()); ++slot) {
        const Entry& e = entries[static_cast<std::size_t>(slot)];
        const std::size_t at = 02000 + Csidos3SlotOffset(slot);
        disk.byte(at, e.status).text(at + 2, e.name11).byte(at + 13, e.mode).word(at + 14, e.first)
            .word(at + 16, e.address).word(at + 18, e.length);
    }
    return disk;
}

// Boots CSIDOS from a copy of the sample in drive A with b.img in drive B on the
// right panel, then presses keys.
const std::string kBoot =
    "disk 0 a.dsk\ndisk 1 b.img\nrun 1500\nkey 012\nrun 400\nar2key 062\nrun 20\ntype B\nrun 300\n";
const std::string kDetach = "detach 0\ndetach 1\n";

std::string Downs(int count) {
    std::string keys;
    for (int i = 0; i < count; ++i) keys += "key 033\nrun 10\n";
    return keys;
}

// The system disk's files on drive A's panel, by their line under the five directories.
struct Source {
    int downs;
    std::string name;
    std::string address;
    std::string pages;
};
const Source kBasic{6, "basic11.bat", "041600", "7:6"};  // 19 bytes
const Source kDiskcopy{8, "diskcopy", "0666", "5-4"};      // 3530 bytes

bool PrepareEmulator(const fs::path& dir) {
    if (!BkEmulatorPresent() || !fs::exists(BkSample("CSIDOS_330.DSK"))) return false;
    fs::copy_file(BkSample("CSIDOS_330.DSK"), dir / "a.dsk");
    fs::permissions(dir / "a.dsk", fs::perms::owner_write, fs::perm_options::add);
    return true;
}

// CSIDOS runs keys on b.img; VOLCAT runs arguments on v.img, a copy of it made first.
void CompareWithCsidos(const fs::path& dir, const std::string& keys, std::vector<std::string> arguments) {
    fs::copy_file(dir / "b.img", dir / "v.img", fs::copy_options::overwrite_existing);
    const auto shown = RunBkEmulator(dir, kBoot + keys + kDetach);
    ASSERT_TRUE(shown);
    arguments.push_back("v.img");
    Change(dir, arguments);
    const std::string dos = ReadFileBytes(dir / "b.img");
    const std::string volcat = ReadFileBytes(dir / "v.img");
    ASSERT_EQ(dos.size(), volcat.size());
    for (std::size_t block = 0; block < dos.size() / 512; ++block)
        EXPECT_EQ(dos.substr(block * 512, 512), volcat.substr(block * 512, 512)) << "block " << block;
}

// CSIDOS copies a file from A to B; VOLCAT adds the same file, taken off A, to a
// copy of B: the two disks are equal byte for byte. Two cases a test, each one
// boot of the DOS.
struct CopyCase {
    std::string what;
    Source source;
    std::vector<Entry> entries;
};

void CopyAsCsidos(const std::vector<CopyCase>& cases) {
    TempDir dir;
    if (!PrepareEmulator(dir.path())) GTEST_SKIP() << "no emulator or sample";
    const auto extracted = Extracted(dir.path(), "a.dsk");
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.what);
        Disk(c.entries).writeTo(dir / "b.img");
        const fs::path copied = dir / c.source.name;
        fs::remove(copied);
        WriteFileBytes(copied, extracted.at("a.dsk/" + c.source.name));
        CompareWithCsidos(dir.path(), Downs(c.source.downs) + "ar2key 065\nrun 100\nkey 012\nrun 600\n",
                          {"--add", c.source.name, "--address", c.source.address, "--pages", c.source.pages});
    }
}

TEST(WritingCsidos3, CopiesIntoAHoleAsCsidosCopies) {
    CopyAsCsidos({
        {"an exact hole, a deleted file", kBasic,
         {{1, "keep    bin", 0, 10, 01000, 1000}, {255, "old     txt", 045, 12, 01000, 200}, {254, "", 0200, 13, 0, 1587}}},
        {"a block left before a live file", kBasic,
         {{1, "keep    bin", 0, 10, 01000, 1000}, {254, "", 0200, 12, 0, 2}, {1, "mid     bin", 0, 14, 01000, 10},
          {254, "", 0200, 15, 0, 1585}}},
    });
}

TEST(WritingCsidos3, LeavesTheRestOfAHoleAsCsidosLeavesIt) {
    CopyAsCsidos({
        {"two left, joined with the deleted file after the hole", kDiskcopy,
         {{1, "keep    bin", 0, 10, 01000, 1000}, {254, "", 0200, 12, 0, 9}, {255, "gone    txt", 023, 21, 02000, 1000},
          {254, "", 0200, 23, 0, 1577}}},
        {"the rest of the disk after a hole too small", kDiskcopy,
         {{1, "keep    bin", 0, 10, 01000, 1000}, {255, "old     txt", 0, 12, 01000, 200}, {254, "", 0200, 13, 0, 1587}}},
    });
}

TEST(WritingCsidos3, MakesADirectoryAndDeletesAsCsidosDoes) {
    TempDir dir;
    if (!PrepareEmulator(dir.path())) GTEST_SKIP() << "no emulator or sample";
    const std::vector<Entry> entries = {{1, "keep    bin", 0, 10, 01000, 1000},
                                        {1, "sub     ", 2, 0, 0, 0},
                                        {254, "", 0200, 12, 0, 1588}};
    // The right panel holds the directory first, then the file.
    Disk(entries).writeTo(dir / "b.img");
    CompareWithCsidos(dir.path(), "key 011\nrun 30\nar2key 067\nrun 60\ntype ABC\nrun 30\nkey 012\nrun 300\n",
                      {"--mkdir", "/ABC"});
    Disk(entries).writeTo(dir / "b.img");
    CompareWithCsidos(dir.path(), "key 011\nrun 30\n" + Downs(1) + "ar2key 070\nrun 60\nkey 012\nrun 300\n",
                      {"--delete", "/keep.bin"});
    Disk(entries).writeTo(dir / "b.img");
    CompareWithCsidos(dir.path(), "key 011\nrun 30\nar2key 070\nrun 60\nkey 012\nrun 300\n", {"--delete", "/sub"});
}

// The panel's move key (АР2+6) with a new name typed over the old one (АР2+ТАБ
// reaches the name line, СДВИЖКА takes a character away), and БЛОК.РЕД on a file
// marked with ВС, against --move --as and --attr. CSIDOS lower-cases a file's new
// name and upper-cases a directory's; VOLCAT is given them so.
TEST(WritingCsidos3, RenamesAndProtectsAsCsidosDoes) {
    TempDir dir;
    if (!PrepareEmulator(dir.path())) GTEST_SKIP() << "no emulator or sample";
    // The right panel: sub, keep.bin, prot.bin (protected).
    const auto disk = [&] {
        Disk({{1, "keep    bin", 0, 10, 01000, 1000}, {1, "prot    bin", 0, 12, 01000, 10}, {1, "sub", 2, 0, 0, 0},
              {2, "inner   txt", 023, 13, 02000, 600}, {254, "", 0200, 15, 0, 1585}})
            .byte(02000 + Csidos3SlotOffset(1) + 1, 0200)
            .writeTo(dir / "b.img");
    };
    const std::string rename = "ar2key 066\nrun 60\nar2key 011\nrun 20\n";
    std::string eraseName;
    for (int i = 0; i < 8; ++i) eraseName += "key 026\nrun 10\n";
    const std::string right = "key 011\nrun 30\n";
    struct Case {
        std::string what;
        std::string keys;
        std::vector<std::string> arguments;
    };
    const std::vector<Case> cases = {
        {"a file renamed", right + Downs(1) + rename + eraseName + "type x.c\nrun 20\nkey 012\nrun 300\n",
         {"--move", "/keep.bin", "--as", "x.c"}},
        {"a directory renamed",
         right + rename + "key 026\nrun 10\nkey 026\nrun 10\nkey 026\nrun 10\ntype ab\nrun 20\nkey 012\nrun 300\n",
         {"--move", "/sub", "--as", "AB"}},
        {"protected", right + Downs(1) + "key 023\nrun 30\nkey 0204\nrun 300\n", {"--attr", "+p", "/keep.bin"}},
        {"unprotected", right + Downs(2) + "key 023\nrun 30\nkey 0204\nrun 300\n", {"--attr", "-p", "/prot.bin"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        disk();
        const std::string before = ReadFileBytes(dir / "b.img");
        CompareWithCsidos(dir.path(), c.keys, c.arguments);
        EXPECT_NE(ReadFileBytes(dir / "b.img"), before);
    }
}

// Renamed, protected, unprotected and deleted through the binary: the listing,
// extraction and the usage checks agree after each step; what CSIDOS does not do
// in place is refused and leaves the image byte for byte.
TEST(WritingCsidos3, RenameAndProtectRoundTrip) {
    TempDir dir;
    const std::string image = "disk.dsk";
    Change(dir.path(), {"--new", "CSIDOS3", image});
    WriteFileBytes(dir / "a.bin", Data(700));
    Change(dir.path(), {"--mkdir", "/sub", image});
    Change(dir.path(), {"--add", "a.bin", image});
    Change(dir.path(), {"--add", "a.bin", "--as", "in.bin", "--into", "/sub", image});
    Change(dir.path(), {"--move", "/a.bin", "--as", "b.c", image});
    Change(dir.path(), {"--move", "/sub", "--as", "TOOLS", image});
    std::map<std::string, std::string> want = {{"disk.dsk/b.c", Data(700)}, {"disk.dsk/TOOLS/in.bin", Data(700)}};
    EXPECT_EQ(Extracted(dir.path(), image), want);
    ExpectSound(dir.path(), image);
    EXPECT_NE(Json(dir.path(), image).find("\"name\":\"b.c\",\"blocks\":2,\"address\":512,\"size\":700,\"startBlock\":10,"
                                           "\"protected\":false"),
              std::string::npos);

    Change(dir.path(), {"--attr", "+p", "/b.c", image});
    EXPECT_NE(Json(dir.path(), image).find("\"name\":\"b.c\",\"blocks\":2,\"address\":512,\"size\":700,\"startBlock\":10,"
                                           "\"protected\":true"),
              std::string::npos);
    const std::string protectedDisk = ReadFileBytes(dir / image);
    const VolcatRun refused = RunVolcat(dir.path(), {"--delete", "/b.c", image});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "volcat: disk.dsk: /b.c is protected\n");
    EXPECT_EQ(ReadFileBytes(dir / image), protectedDisk);
    Change(dir.path(), {"--attr", "-p", "/b.c", image});
    Change(dir.path(), {"--delete", "/b.c", image});
    want.erase("disk.dsk/b.c");
    EXPECT_EQ(Extracted(dir.path(), image), want);
    ExpectSound(dir.path(), image);

    const std::string before = ReadFileBytes(dir / image);
    const std::vector<std::pair<std::vector<std::string>, std::string>> refusals = {
        {{"--move", "/TOOLS/in.bin", "--into", "/"},
         "CSIDOS3 cannot move /TOOLS/in.bin to / in place: CSIDOS moves an entry to another directory by copying it "
         "and deleting the old one"},
        {{"--attr", "+h", "/TOOLS/in.bin"}, "CSIDOS3 cannot hide a file: it has no such mark"},
        {{"--attr", "+p", "/TOOLS"}, "/TOOLS is a directory: CSIDOS protects files only, its protect key leaves a directory"},
        {{"--squeeze"}, "CSIDOS3 cannot be squeezed: CSIDOS never moves a slot or a file, it takes holes again in place"},
    };
    for (auto [arguments, error] : refusals) {
        SCOPED_TRACE(error);
        arguments.push_back(image);
        const VolcatRun run = RunVolcat(dir.path(), arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "volcat: disk.dsk: " + error + "\n");
        EXPECT_EQ(ReadFileBytes(dir / image), before);
        EXPECT_TRUE(Copies(dir.path()).empty());
    }
}

// CSIDOS reads what VOLCAT wrote: it copies a file VOLCAT put in the root and one
// it put in a directory from B to its own disk, where VOLCAT finds them whole,
// with their load address and pages.
TEST(WritingCsidos3, CsidosReadsWhatVolcatWrote) {
    TempDir dir;
    if (!PrepareEmulator(dir.path())) GTEST_SKIP() << "no emulator or sample";
    Change(dir.path(), {"--new", "CSIDOS3", "b.img"});
    WriteFileBytes(dir / "top.bin", Data(513, 1));
    WriteFileBytes(dir / "in.txt", Data(1, 2));
    Change(dir.path(), {"--mkdir", "/sub", "b.img"});
    Change(dir.path(), {"--add", "top.bin", "--address", "040000", "--pages", "5-3", "b.img"});
    Change(dir.path(), {"--add", "in.txt", "--into", "/sub", "b.img"});
    // Right panel: sub, top.bin; inside sub: "..", in.txt.
    const std::string keys = "key 011\nrun 30\n" + Downs(1) + "ar2key 065\nrun 100\nkey 012\nrun 600\n" +
                             "key 032\nrun 10\nkey 012\nrun 200\n" + Downs(1) + "ar2key 065\nrun 100\nkey 012\nrun 600\n";
    ASSERT_TRUE(RunBkEmulator(dir.path(), kBoot + keys + kDetach));
    const auto files = Extracted(dir.path(), "a.dsk");
    EXPECT_EQ(files.count("a.dsk/top.bin") ? files.at("a.dsk/top.bin") : "<none>", Data(513, 1));
    EXPECT_EQ(files.count("a.dsk/in.txt") ? files.at("a.dsk/in.txt") : "<none>", Data(1, 2));
    const std::string json = Json(dir.path(), "a.dsk");
    EXPECT_NE(json.find("\"name\":\"top.bin\",\"blocks\":2,\"address\":16384,\"size\":513,"), std::string::npos) << json;
    EXPECT_NE(json.find("\"pages\":\"5-3\""), std::string::npos);
    ExpectSound(dir.path(), "a.dsk");
}

}  // namespace
}  // namespace volcat::test
