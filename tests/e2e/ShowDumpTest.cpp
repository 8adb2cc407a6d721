// --show and --dump: one file of an image on standard output.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/EveryFormatDisks.h"

namespace volcat::test {
namespace {

using namespace std::string_literals;

namespace fs = std::filesystem;

// Every file of every format's disk, in subdirectories, logical disks and
// partitions, comes out of --dump exactly as --extract writes it, with and
// without --bin; a file the disk holds only in part gives that part and exit 3.
TEST(Dump, EveryFileIsWhatExtractWrites) {
    TempDir cwd;
    for (const auto& [name, disk] : EveryFormatImages()) {
        WriteImage(cwd / name, disk.bytes);
        for (const bool bin : {false, true}) {
            // Separate output folders for the two modes let both extractions sit side by side in
            // cwd for the comparison below.
            const std::string extracted = bin ? "with-bin" : "plain";
            std::vector<std::string> extract = {"--extract", extracted, name};
            // --bin goes before --extract here but after the operand for --dump, so both option
            // positions get exercised.
            if (bin) extract.insert(extract.begin(), "--bin");
            RunVolcat(cwd.path(), extract);
            for (const WantFile& file : disk.files) {
                const std::string path = "/" + file.path;
                std::vector<std::string> dump = {"--dump", path, name};
                if (bin) dump.push_back("--bin");
                const VolcatRun run = RunVolcat(cwd.path(), dump);
                // A file is whole when the disk holds every byte its entry claims. Otherwise
                // --dump must still write the part it has, exit 3 and explain on standard error.
                const bool whole = file.data.size() == file.length;
                EXPECT_EQ(run.exitCode, whole ? 0 : 3) << name << path << run.err;
                EXPECT_EQ(run.err.empty(), whole) << name << path << run.err;
                // The dump must match both the bytes the test expects for this mode and the file
                // --extract wrote under cwd/extracted/name/path.
                EXPECT_TRUE(run.out == WrittenBytes(file, bin)) << name << path << ": " << run.out.size() << " bytes";
                EXPECT_TRUE(run.out == ReadFileBytes(cwd / extracted / name / file.path)) << name << path;
            }
        }
    }
}

// Text files of a BK disk (MKDOS) and of an RT-11 disk, with what --show writes.
struct TextFile {
    std::wstring name;
    std::string bytes;
};

// Root files take one block each from block 20 onward, and inDocs takes the next block inside
// DOCS. The image is 40 blocks long.
BuiltDisk BkTextDisk(const std::vector<TextFile>& root, const TextFile& inDocs) {
    BuiltDisk disk(40 * kDiskBlock);
    MkdosMarks(disk.bytes);
    std::vector<MicrodosRecord> records;
    std::uint16_t block = 20;
    for (const TextFile& file : root) {
        records.push_back({0, 0, file.name, block, 1, 0, static_cast<std::uint16_t>(file.bytes.size())});
        disk.bytes.text(block++ * kDiskBlock, file.bytes);
    }
    records.push_back(MarkedDirectory(1, 0, L"DOCS"));
    records.push_back({0, 1, inDocs.name, block, 1, 0, static_cast<std::uint16_t>(inDocs.bytes.size())});
    disk.bytes.text(block * kDiskBlock, inDocs.bytes);
    // Two blocks claimed, the image holds one of them.
    records.push_back({0, 0, L"CUT.TXT", 39, 2, 0, 1000});
    disk.bytes.fill(39 * kDiskBlock, kDiskBlock, 'Z');
    // The record count given to the catalogue must equal the number of records, including the
    // directory and CUT.TXT.
    MicrodosCatalog(disk.bytes, static_cast<std::uint16_t>(records.size()), records);
    return disk;
}

class ShowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected texts in the next test show the conversions involved. NUL ends a line in
        // FOCAL.DOC and trailing NULs vanish. LF, CR and CRLF all become "\n". The byte 002
        // becomes a space, and TAB is kept.
        WriteImage(cwd / "bk.img", BkTextDisk({{L"BK.TXT", "\xF0\xD2\xC9\xD7\xC5\xD4, \xED\xC9\xD2!\r\n\xAA\xB5\xA3\r\n\xB7\x7F\xB7\r\n"},
                                               {L"FOCAL.DOC", "C FOCAL\0T \"HI\"!\0\0\0\0"s},
                                               {L"MIXED.TXT", "LF\nCR\rCRLF\r\n\tTAB\002SOFT"}},
                                              {L"NOTE.TXT", "IN DOCS\r\n"})
                                      .bytes);
        BuiltDisk rt11 = Rt11Disk();
        // The block is zeroed first so no earlier bytes trail the text. Between 016 and 017 the
        // letters come out in Cyrillic, and nothing after the 032 (^Z) byte is shown.
        rt11.bytes.fill(22 * kDiskBlock, kDiskBlock, 0).text(22 * kDiskBlock, "HELLO, \016mIR\017!\r\n\016pRIWET\017 RT-11\r\n\032JUNK");
        // NEW.TXT has no ^Z, so the zero bytes after it must end the shown text on their own.
        rt11.bytes.fill(23 * kDiskBlock, kDiskBlock, 0).text(23 * kDiskBlock, "NO ^Z\r\n");
        WriteImage(cwd / "rt.dsk", rt11.bytes);
    }

    TempDir cwd;
};

// The doubled and trailing slashes in one case must resolve to the same file as "/DOCS/NOTE.TXT".
TEST_F(ShowTest, WritesTheTextOfTheFileInUtf8) {
    struct Case {
        std::string image, path, text;
    };
    const Case cases[] = {
        {"bk.img", "/BK.TXT", "Привет, Мир!\n┌─┐\n│■│\n"},
        {"bk.img", "/FOCAL.DOC", "C FOCAL\nT \"HI\"!\n"},
        {"bk.img", "/MIXED.TXT", "LF\nCR\nCRLF\n\tTAB SOFT"},
        {"bk.img", "/DOCS/NOTE.TXT", "IN DOCS\n"},
        {"bk.img", "//DOCS//NOTE.TXT/", "IN DOCS\n"},
        {"rt.dsk", "/DATA.TXT", "HELLO, Мир!\nПривет RT-11\n"},
        {"rt.dsk", "/NEW.TXT", "NO ^Z\n"},
        {"rt.dsk", "/data.txt", "HELLO, Мир!\nПривет RT-11\n"},  // RT-11 takes names in any case
    };
    for (const Case& c : cases) {
        const VolcatRun run = RunVolcat(cwd.path(), {"--show", c.path, c.image});
        EXPECT_EQ(run.exitCode, 0) << c.path;
        EXPECT_EQ(run.out, c.text) << c.path;
        EXPECT_EQ(run.err, "") << c.path;
    }
}

// A program shown as text comes out all the same, with a word on standard error;
// texts, and --dump, say nothing.
TEST_F(ShowTest, AFileMostlyNotTextIsShownAndSaysSo) {
    // The explicit length keeps the embedded "\x00" byte and the bytes after it in the string.
    const std::string program("\x01\x02\x15\x0A\xC0\x15\x00\x02\x87\x00\x1F\x0A\x13\x14\x80\x81", 16);
    WriteImage(cwd / "prog.img", BkTextDisk({{L"PROG.BIN", program}, {L"TEXT.TXT", "Plain text\r\n"}}, {L"N.TXT", "x"}).bytes);
    const VolcatRun shown = RunVolcat(cwd.path(), {"--show", "/PROG.BIN", "prog.img"});
    EXPECT_EQ(shown.exitCode, 0);
    EXPECT_FALSE(shown.out.empty());
    // Only --show warns about binary content; the --dump run below must write the same file
    // silently and unchanged.
    EXPECT_EQ(shown.err, "volcat: /PROG.BIN in prog.img: mostly not text; --dump writes its bytes as they are\n");
    const VolcatRun dumped = RunVolcat(cwd.path(), {"--dump", "/PROG.BIN", "prog.img"});
    EXPECT_EQ(dumped.out, program);
    EXPECT_EQ(dumped.err, "");
    const VolcatRun text = RunVolcat(cwd.path(), {"--show", "/TEXT.TXT", "prog.img"});
    EXPECT_EQ(text.out, "Plain text\n");
    EXPECT_EQ(text.err, "");
}

TEST_F(ShowTest, ADamagedFileGivesWhatCanBeReadAndExitsWithThree) {
    // --show and --dump give the same partial bytes, the same exit code 3 and the same reason
    // line.
    const std::string reason = "volcat: /CUT.TXT in bk.img: 512 of 1000 bytes: the image file ends\n";
    const VolcatRun shown = RunVolcat(cwd.path(), {"--show", "/CUT.TXT", "bk.img"});
    EXPECT_EQ(shown.exitCode, 3);
    EXPECT_EQ(shown.out, std::string(512, 'Z'));
    EXPECT_EQ(shown.err, reason);
    const VolcatRun dumped = RunVolcat(cwd.path(), {"--dump", "/CUT.TXT", "bk.img"});
    EXPECT_EQ(dumped.exitCode, 3);
    EXPECT_EQ(dumped.out, std::string(512, 'Z'));
    EXPECT_EQ(dumped.err, reason);
}

TEST_F(ShowTest, APathThatNamesNoFileIsAnErrorWithThePath) {
    WriteImage(cwd / "nested.img", MkdosHoldingNord().bytes);
    // An image in which no format is recognised, so the error adds that reason to "no such file".
    WriteImage(cwd / "unknown.img", DiskBuilder(4096));
    struct Case {
        std::string image, path, message;
    };
    const Case cases[] = {
        {"bk.img", "/NOPE.TXT", "/NOPE.TXT in bk.img: no such file"},
        {"bk.img", "/DOCS", "/DOCS in bk.img: a directory, not a file"},
        {"bk.img", "/", "/ in bk.img: a directory, not a file"},
        {"bk.img", "/NOTE.TXT", "/NOTE.TXT in bk.img: no such file"},
        {"bk.img", "/bk.txt", "/bk.txt in bk.img: no such file"},
        {"nested.img", "/L1", "/L1 in nested.img: a logical disk, not a file"},
        {"nested.img", "/L1/", "/L1 in nested.img: a logical disk, not a file"},
        {"nested.img", "/L1/B:MICRO/DOCS", "/L1/B:MICRO/DOCS in nested.img: a directory, not a file"},
        {"unknown.img", "/X", "/X in unknown.img: no such file (no BK disk format is recognised)"},
    };
    for (const Case& c : cases) {
        for (const std::string mode : {"--show", "--dump"}) {
            const VolcatRun run = RunVolcat(cwd.path(), {mode, c.path, c.image});
            // Every bad path exits 2 with nothing on standard output, for both --show and --dump.
            EXPECT_EQ(run.exitCode, 2) << mode << " " << c.path;
            EXPECT_EQ(run.out, "") << mode << " " << c.path;
            EXPECT_EQ(run.err, "volcat: " + c.message + "\n") << mode << " " << c.path;
        }
    }
}

// The list shows both; the first one is the file its path stands for.
TEST(Dump, APathTheCatalogueHoldsTwiceGivesTheFirstFileAndSaysSo) {
    TempDir cwd;
    DiskBuilder disk(24 * kDiskBlock);
    MkdosMarks(disk);
    // Two root entries share the name TWIN, pointing at blocks 20 and 21 with lengths 5 and 6.
    MicrodosCatalog(disk, 2, {{0, 0, L"TWIN", 20, 1, 0, 5}, {0, 0, L"TWIN", 21, 1, 0, 6}});
    disk.text(20 * kDiskBlock, "FIRST").text(21 * kDiskBlock, "SECOND");
    WriteImage(cwd / "twin.img", disk);
    const VolcatRun run = RunVolcat(cwd.path(), {"--dump", "/TWIN", "twin.img"});
    EXPECT_EQ(run.exitCode, 0);
    // Only the first entry's five bytes "FIRST" are written, and the exit code stays 0; the
    // duplicate is reported only on standard error.
    EXPECT_EQ(run.out, "FIRST");
    EXPECT_EQ(run.err, "volcat: /TWIN in twin.img: 2 files have this path; the first one was written\n");
}

// BK programs keep 8-bit KOI-8 texts on RT-11 disks too; and a NORD text.
TEST(Samples, ShowReadsTheTextsOfRealDisks) {
    const fs::path samples = VOLCAT_SAMPLES;
    if (!fs::exists(samples / "rt11v4_1.img") || !fs::exists(samples / "NORDBK10.bkd")) GTEST_SKIP() << "no samples";
    struct Case {
        std::string image, path, start;
    };
    const Case cases[] = {
        {"rt11v4_1.img", "/IC.HLP", "       InterCommander V1.0\n   Саяпин А.А.       (C) 1994\n"},
        {"NORDBK10.bkd", "/.com.bat/Printer-com/MC6304.DOC", "                  MC6304.DOC\n\n   Дoкyмeнтaция нa дpaйвep"},
    };
    for (const Case& c : cases) {
        const VolcatRun run = RunVolcat(samples, {"--show", c.path, c.image});
        EXPECT_EQ(run.exitCode, 0) << c.path << run.err;
        // Only the opening of each text is compared, enough to show the 8-bit Cyrillic decoding on
        // both an RT-11 and a NORD disk.
        EXPECT_TRUE(run.out.starts_with(c.start)) << c.path << ": " << run.out.substr(0, 120);
    }
}

TEST_F(ShowTest, TheOperandMustBeOneReadableImageFile) {
    fs::create_directories(cwd / "folder");
    // "PK\x05\x06" followed by 18 zero bytes is a 22-byte ZIP end-of-central-directory record,
    // i.e. an empty ZIP archive.
    WriteFileBytes(cwd / "disks.zip", "PK\x05\x06" + std::string(18, '\0'));
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{"missing.img"}, 3, "volcat: missing.img: No such file or directory\n"},
        {{"folder"}, 2, "volcat: folder: not an image file\n"},
        {{}, 2, "volcat: " + cwd.path().string() + ": not an image file\n"},
        {{"disks.zip"}, 2, "volcat: disks.zip: an archive; extract the image from it first\n"},
        {{"--archives", "disks.zip"}, 2, "volcat: disks.zip: an archive; extract the image from it first\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--show", "/BK.TXT"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const VolcatRun run = RunVolcat(cwd.path(), arguments);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.message;
        EXPECT_EQ(run.err, c.message);
        EXPECT_EQ(run.out, "");
        // --show never writes the list files, not even when it fails.
        EXPECT_FALSE(fs::exists(cwd / "Files.lst"));
        EXPECT_FALSE(fs::exists(cwd / "Files.txt"));
    }
}

}  // namespace
}  // namespace volcat::test
