/*
 * Runs the volcat binary over host folders of crafted disk images and checks the exact bytes of
 * the list, text and CSV reports it writes into its working folder. The fixture fills a fresh
 * archive folder for each test with a MicroDOS disk, unknown images, a too-short image, a folder
 * named like an image and a bootable image in a subfolder. Reports go to a separate work folder,
 * so they never appear among the things scanned. Other tests cover help and bad options, report
 * files that cannot be made or written, folders that cannot be entered or listed, links, the root
 * folder, huge sizes and names outside ASCII. Most expected text is written with LF and passed
 * through Expected. A few checks compare raw CRLF bytes instead.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "e2e/E2eSupport.h"
#include "support/BlockZero.h"
#include "support/MicrodosCatalog.h"
#include "support/Unprivileged.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// A MicroDOS disk: files HELLO.BIN and DATA in the root, directory D (3) holding E (4).
DiskBuilder SmallMicrodosDisk() {
    // The count 4 given to MicrodosCatalog matches the four records. D gets number 3 under the
    // root (0) and E gets number 4 under 3, so E nests inside D.
    DiskBuilder disk(4096);
    MicrodosFamilyMark(disk);
    MicrodosCatalog(disk, 4,
                    {{0, 0, L"HELLO.BIN", 20, 2, 01000, 1000},
                     MarkedDirectory(3, 0, L"D"),
                     {0, 0, L"DATA", 22, 300, 0, 10},
                     MarkedDirectory(4, 3, L"E")});
    return disk;
}

// Each file line shows a block count, a load address and a size. For example, address 01000 prints
// as 001000, size 1000 prints in octal as 001750, and block count 2 prints as 0002. Directories
// get their own empty sections.
const std::string kMicrodosList =
    "[+]GAME.dsk/\n"
    "   HELLO.BIN      = Blk: 0002 ; Addr: 001000 ; Size: 001750\n"
    "   DATA           = Blk: 0300 ; Addr: 000000 ; Size: 400012\n"
    "\n"
    "[+]GAME.dsk/D\n"
    "\n"
    "[+]GAME.dsk/D/E\n"
    "\n";
// The text report carries only the names, tab-indented, under the same section headers as the
// list.
const std::string kMicrodosText =
    "[+]GAME.dsk/\n\tHELLO.BIN\n\tDATA\n\n[+]GAME.dsk/D\n\n[+]GAME.dsk/D/E\n\n";

// Both TempDir members are made fresh for each test, so every run starts with an empty work
// folder.
class FolderScan : public ::testing::Test {
protected:
    void SetUp() override {
        // The extension is shown in lower case: GAME.DSK lists as GAME.dsk and game.Dsk lists as
        // game.dsk. disk.dsk.bak never appears, because its last extension is not an image one.
        SmallMicrodosDisk().writeTo(archive / "GAME.DSK");
        DiskBuilder(2048).writeTo(archive / "game.Dsk");
        DiskBuilder(2048).writeTo(archive / ".img");
        DiskBuilder(2048).writeTo(archive / "disk.dsk.bak");
        // At 100 bytes this file is too short to read, so it lists as a Read Error with no size or
        // format.
        DiskBuilder(100).writeTo(archive / "short.img");
        // A folder whose name ends in .dsk is not taken as an image. It only appears as a folder
        // in recursive scans.
        fs::create_directories(archive / "x.dsk");
        fs::create_directories(archive / "sub");
        // A first word of 0240 is what makes boot.bkd list as Bootable.
        DiskBuilder(2048).word(0, 0240).writeTo(archive / "sub" / "boot.bkd");
    }
    std::string Folder() const { return archive.path().string(); }

    TempDir archive;
    TempDir work;
};

TEST_F(FolderScan, ListModeWithoutSubfolders) {
    const VolcatRun run = RunVolcat(work.path(), {Folder()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, "");  // stdout is not a terminal: no progress line
    const std::string f = Folder();
    // Entries sort by bytes, so ".img" comes before "GAME.dsk", then "game.dsk", then "short.img".
    // A separator line comes before each readable image but not before a read error, and three
    // line ends close the folder.
    EXPECT_EQ(ReadFileBytes(work / "Files.lst"),
              Expected(f + "\n" + kSeparator + "\n.img = Size: 2048; Format: Unknown\n" + kSeparator +
                       "\nGAME.dsk = Size: 4096; Format: MicroDOS\n" + kMicrodosList + kSeparator +
                       "\ngame.dsk = Size: 2048; Format: Unknown\nshort.img = Read Error!\n\n\n"));
    EXPECT_EQ(ReadFileBytes(work / "Files.txt"),
              Expected(f + "\n" + kSeparator + "\n.img\n" + kSeparator + "\nGAME.dsk\n" + kMicrodosText +
                       kSeparator + "\ngame.dsk\nshort.img = Read Error!\n\n\n"));
}

TEST_F(FolderScan, RecursiveScanListsSubfoldersAfterTheImages) {
    // The trailing slashes collapse, so subfolders join the start folder with a single "/".
    const VolcatRun run = RunVolcat(work.path(), {"-r", Folder() + "///"});
    EXPECT_EQ(run.exitCode, 0);
    const std::string list = ReadFileBytes(work / "Files.lst");
    const std::string f = Folder();
    // Subfolders come after all images of their parent, in name order: sub, then x.dsk. x.dsk
    // holds no image, so its section is only its header.
    const std::string tail = Expected("short.img = Read Error!\n\n\n" + f + "/sub\n" + kSeparator +
                                      "\nboot.bkd = Size: 2048; Format: Unknown; Bootable\n\n\n" + f +
                                      "/x.dsk\n\n\n");
    ASSERT_GE(list.size(), tail.size());
    EXPECT_EQ(list.substr(list.size() - tail.size()), tail);
    // The list file itself holds CRLF line ends, as this raw check shows.
    EXPECT_EQ(list.substr(0, f.size() + 2), f + "\r\n");
}

TEST_F(FolderScan, CsvMode) {
    const VolcatRun run = RunVolcat(work.path(), {"-c", "-r", Folder()});
    EXPECT_EQ(run.exitCode, 0);
    const std::string f = Folder() + "/";
    // CSV rows appear only for files inside recognised images. Unknown images and the directories
    // D and E give no row, and root files carry "/" as their path in the image.
    const std::string row = f + "; GAME.dsk; MicroDOS; No; No; ";
    EXPECT_EQ(ReadFileBytes(work / "Files.csv"),
              Expected("Image Path; Image Name; OSType; Bootable; LogDisk; Path in Img; Name; Blk Size; Addr; Size;\n" +
                       row + "/; HELLO.BIN; 0002; 001000; 001750\n" + row + "/; DATA; 0300; 000000; 400012\n" +
                       "short.img = Read Error!\n"));
    // With -c, the CSV takes the list's place, but the text report is still written.
    EXPECT_FALSE(fs::exists(work / "Files.lst"));
    const std::string text = ReadFileBytes(work / "Files.txt");
    EXPECT_NE(text.find(Expected(kMicrodosText)), std::string::npos);
}

TEST_F(FolderScan, RelativeStartFolderIsUsedAsGiven) {
    fs::create_directories(work / "arch");
    SmallMicrodosDisk().writeTo(work / "arch" / "GAME.DSK");
    RunVolcat(work.path(), {"-c", "arch/"});
    // The start folder keeps the form given on the command line, "arch/" with its slash here and
    // "arch" without it below.
    EXPECT_NE(ReadFileBytes(work / "Files.csv").find("Size;\r\narch/; GAME.dsk; MicroDOS; No; No; /; HELLO.BIN"),
              std::string::npos);
    RunVolcat(work.path(), {"arch"});
    EXPECT_EQ(ReadFileBytes(work / "Files.lst").substr(0, 6), "arch\r\n");
}

TEST_F(FolderScan, OutputFileNames) {
    struct Case {
        std::vector<std::string> options;
        std::string list, text;
    };
    // -l names whichever of list or CSV is made, whatever its order relative to -c. The third case
    // uses the long form and an option value attached to -t.
    const std::vector<Case> cases = {
        {{"-l", "a.lst", "-c"}, "a.lst", "Files.txt"},
        {{"-c", "-l", "a.lst"}, "a.lst", "Files.txt"},
        {{"--list=l.out", "-tt.out"}, "l.out", "t.out"},
    };
    for (const Case& c : cases) {
        TempDir cwd;
        std::vector<std::string> arguments = c.options;
        arguments.push_back(Folder());
        EXPECT_EQ(RunVolcat(cwd.path(), arguments).exitCode, 0);
        EXPECT_TRUE(fs::exists(cwd / c.list)) << c.list;
        EXPECT_TRUE(fs::exists(cwd / c.text)) << c.text;
        // Exactly two entries show that no default-named report was made as well.
        EXPECT_EQ(std::distance(fs::directory_iterator(cwd.path()), fs::directory_iterator()), 2);
    }
}

TEST(FolderScanErrors, UsageTouchesNoFile) {
    TempDir cwd;
    WriteFileBytes(cwd / "Files.lst", "keep");
    // -h ends the run wherever it stands among the options, with exit 1 and the help on stdout.
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"-r", "-h"}, {"-h", "-r"}, {"--help"}}) {
        const VolcatRun run = RunVolcat(cwd.path(), arguments);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.out.substr(0, 22), "VOLCAT v1.0 \xD0\xA1\xD0\xBE\xD0\xB7\xD0\xB4\xD0\xB0");
        EXPECT_NE(run.out.find("\xD1\x82\xD0\xB5\xD0\xBA\xD1\x83\xD1\x89\xD0\xB5\xD0\xB9 "
                               "\xD0\xB4\xD0\xB8\xD1\x80\xD0\xB5\xD0\xBA\xD1\x82\xD0\xBE\xD1\x80\xD0\xB8\xD0\xB8.\n"
                               "--utf8 "),
                  std::string::npos);
        EXPECT_NE(run.out.find("\n--version "), std::string::npos);
    }
    // An existing report survives untouched, and no text report is started.
    EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"), "keep");
    EXPECT_FALSE(fs::exists(cwd / "Files.txt"));
}

// The first refused option ends the run before anything is written.
TEST(FolderScanErrors, UnknownOptionsAreUsageErrors) {
    TempDir cwd;
    // Only 'x' is reported: --bogus and the trailing -l, which has no value, are never reached.
    const VolcatRun run = RunVolcat(cwd.path(), {"-x", "--bogus", cwd.path().string(), "-l"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "volcat: invalid option -- 'x'\nTry 'volcat --help'.\n");
    EXPECT_FALSE(fs::exists(cwd / "Files.lst"));
}

TEST(FolderScanErrors, OutputFileThatCannotBeCreated) {
    TempDir cwd;
    const std::string kCannotCreate =
        "\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 \xD1\x81\xD0\xBE\xD0\xB7\xD0\xB4\xD0\xB0"
        "\xD0\xBD\xD0\xB8\xD1\x8F \xD1\x84\xD0\xB0\xD0\xB9\xD0\xBB\xD0\xB0 ";  // "Ошибка создания файла "
    // The list's folder does not exist. Exit is 2, stdout stays empty and stderr carries the
    // system error text after the name.
    const VolcatRun list = RunVolcat(cwd.path(), {"-l", "missing/x.lst", cwd.path().string()});
    EXPECT_EQ(list.exitCode, 2);
    EXPECT_EQ(list.out, "");
    EXPECT_EQ(list.err, kCannotCreate + "missing/x.lst: No such file or directory\n");
    const VolcatRun text = RunVolcat(cwd.path(), {"-t", "missing/x.txt", cwd.path().string()});
    EXPECT_EQ(text.exitCode, 2);
    EXPECT_EQ(text.err, kCannotCreate + "missing/x.txt: No such file or directory\n");
    EXPECT_TRUE(fs::is_empty(cwd.path()));  // the list that could be made is not left behind
}

TEST(FolderScanErrors, WriteFailureExitsWithTwo) {
    TempDir cwd;
    // /dev/full can be opened but every write to it fails, so the failure shows up only at write
    // time and still gives exit 2 and the path.
    const VolcatRun run = RunVolcat(cwd.path(), {"-l", "/dev/full", cwd.path().string()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("/dev/full"), std::string::npos);
}

// A subfolder that cannot be searched. (A start folder that cannot be entered
// writes no list at all.) Root enters any folder, so root runs the program as nobody.
TEST(FolderScanErrors, FolderThatCannotBeEntered) {
    // Prepare gives an empty result when the program cannot be run as another user, and the test
    // is then skipped.
    const auto run = UnprivilegedRun::Prepare();
    if (!run) GTEST_SKIP() << kCannotBecomeNobody;
    const FolderWithPermissions nowhere(run->archive / "nowhere", fs::perms::none);
    const std::string f = run->archive.path().string();
    const std::string missing = f + "/nowhere";
    // Exit 3 marks a folder that could not be entered, yet the report is still written. The start
    // folder's empty section comes first, then the subfolder's header and the message.
    EXPECT_EQ(RunVolcat(run->cwd.path(), {"-r", f}, run->asUser).exitCode, 3);
    EXPECT_EQ(ReadFileBytes(run->cwd / "Files.lst"),
              Expected(f + "\n\n\n" + missing + "\nUnable to enter the dir " + missing + "\n"));
    EXPECT_EQ(RunVolcat(run->cwd.path(), {"-r", "-c", f}, run->asUser).exitCode, 3);
    // In CSV form only the column header and the message appear, with no folder lines.
    EXPECT_EQ(ReadFileBytes(run->cwd / "Files.csv"),
              Expected("Image Path; Image Name; OSType; Bootable; LogDisk; Path in Img; Name; Blk Size; Addr; Size;\n"
                       "Unable to enter the dir " + missing + "\n"));
    // The text report from the CSV run has the same content as the list form above.
    EXPECT_EQ(ReadFileBytes(run->cwd / "Files.txt"),
              Expected(f + "\n\n\n" + missing + "\nUnable to enter the dir " + missing + "\n"));
}

// A subfolder that can be entered but not listed: it may be searched, not read.
// Root reads any folder, so root runs the program as nobody.
TEST(FolderScanErrors, FolderThatCannotBeListed) {
    const auto run = UnprivilegedRun::Prepare();
    if (!run) GTEST_SKIP() << kCannotBecomeNobody;
    const FolderWithPermissions closed(run->archive / "closed", kSearchOnly);
    const std::string f = run->archive.path().string();
    const VolcatRun result = RunVolcat(run->cwd.path(), {"-r", "-c", f}, run->asUser);
    EXPECT_EQ(result.exitCode, 3);
    // A folder that can be searched but not read reports that nothing was found in it. That
    // message, not an entry failure, is what the CSV shows.
    EXPECT_EQ(ReadFileBytes(run->cwd / "Files.csv"),
              Expected("Image Path; Image Name; OSType; Bootable; LogDisk; Path in Img; Name; Blk Size; Addr; Size;\n"
                       "Nothing at all in current directory!\n"));
    EXPECT_EQ(ReadFileBytes(run->cwd / "Files.txt"),
              Expected(f + "\n\n\n" + f + "/closed\nNothing at all in current directory!\n"));
}

TEST(FolderScanErrors, UnreadableThingsWithImageNamesAreReadErrors) {
    TempDir archive, cwd;
    // A fifo, a link to a missing file and a 4-byte file all carry image extensions. Each gets a
    // Read Error line in name order, and the scan goes on past them.
    ASSERT_EQ(::mkfifo((archive / "fifo.img").c_str(), 0600), 0);
    fs::create_symlink(archive / "gone.dsk", archive / "link.dsk");
    DiskBuilder(4).writeTo(archive / "tiny.bkd");
    RunVolcat(cwd.path(), {archive.path().string()});
    EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"),
              Expected(archive.path().string() +
                       "\nfifo.img = Read Error!\nlink.dsk = Read Error!\ntiny.bkd = Read Error!\n\n\n"));
}

// A link to nothing is a file the host cannot give, whatever its name says it
// holds: its line, its name and reason on the console, exit 3.
TEST(FolderScanErrors, DanglingLinksNamedLikeAnImageAndAnArchiveAreRefusedAlike) {
    TempDir archive, cwd;
    fs::create_symlink(archive / "gone.dsk", archive / "link.dsk");
    fs::create_symlink(archive / "gone.zip", archive / "link.zip");
    const std::string f = archive.path().string();
    // --archives also reads archives. Both dangling links give exit 3: the .dsk link gets a list
    // line, while the .zip link gets its own section with the reason, and both are named on
    // stderr.
    const VolcatRun run = RunVolcat(cwd.path(), {"--archives", f});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"),
              Expected(f + "\nlink.dsk = Read Error!\n\n\n" + f + "/link.zip\nUnable to read the archive " + f +
                       "/link.zip: No such file or directory\n\n\n"));
    EXPECT_NE(run.err.find("volcat: cannot read " + f + "/link.dsk: No such file or directory\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("volcat: cannot read the archive " + f + "/link.zip: No such file or directory\n"),
              std::string::npos)
        << run.err;
}

TEST(FolderScanErrors, SymlinkCycleIsSkipped) {
    TempDir archive, cwd;
    fs::create_directories(archive / "a");
    // The link points back to the archive root. The scan lists a but does not follow loop back
    // into the folder it started from.
    fs::create_directory_symlink(archive.path(), archive / "a" / "loop");
    RunVolcat(cwd.path(), {"-r", archive.path().string()});
    const std::string f = archive.path().string();
    EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"), Expected(f + "\n\n\n" + f + "/a\n\n\n"));
}

TEST(FolderScanErrors, RootFolderJoinsWithOneSeparator) {
    TempDir cwd;
    // "///" reduces to "/", and the list never shows a doubled separator.
    RunVolcat(cwd.path(), {"///"});
    const std::string list = ReadFileBytes(cwd / "Files.lst");
    EXPECT_EQ(list.substr(0, 3), "/\r\n");
    EXPECT_EQ(list.find("//"), std::string::npos);
}

TEST(FolderScanErrors, HugeImageSizeIsPrintedWhole) {
    TempDir archive, cwd;
    const auto path = archive / "big.img";
    DiskBuilder(2048).writeTo(path);
    // 3221225472 is 3 × 2^30, above the signed 32-bit maximum of 2147483647, and must still print
    // whole.
    fs::resize_file(path, 3221225472ull);  // sparse
    RunVolcat(cwd.path(), {archive.path().string()});
    EXPECT_NE(ReadFileBytes(cwd / "Files.lst").find("big.img = Size: 3221225472; Format: Unknown\r\n"),
              std::string::npos);
}

TEST(FolderScanNames, CyrillicFolderAndInvalidUtf8) {
    TempDir archive, cwd;
    const std::string folder = (archive / "\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B").string();  // "Игры"
    fs::create_directories(folder);
    SmallMicrodosDisk().writeTo(folder + "/\xFF.img");
    RunVolcat(cwd.path(), {folder});
    const std::string list = ReadFileBytes(cwd / "Files.lst");
    // The folder name is four Cyrillic letters of two UTF-8 bytes each. The list writes it as four
    // single bytes.
    const std::string shown = archive.path().string() + "/\xC8\xE3\xF0\xFB";
    EXPECT_EQ(list.substr(0, shown.size() + 2), shown + "\r\n");
    // A name that is not UTF-8 is read as code page 1251: the byte shows as itself.
    EXPECT_NE(list.find("\r\n\xFF.img = Size: 4096; Format: MicroDOS\r\n[+]\xFF.img/\r\n"), std::string::npos);
}

TEST(FolderScanNames, BkNamesInTheCodePage) {
    TempDir archive, cwd;
    DiskBuilder disk(4096);
    MicrodosFamilyMark(disk);
    // "ИГРА" in BK codes, then a heart and a block graphic the code page lacks.
    MicrodosCatalog(disk, 1, {{0, 0, L"\u0418\u0413\u0420\u0410\u2665\u2534.COD", 20, 1, 01000, 10}});
    disk.writeTo(archive / "cyr.img");
    RunVolcat(cwd.path(), {archive.path().string()});
    // The two characters the code page lacks print as "?", and the name is padded so that "="
    // stays in its column.
    EXPECT_NE(ReadFileBytes(cwd / "Files.lst").find("   \xC8\xC3\xD0\xC0??.COD     = Blk: 0001"), std::string::npos);
    EXPECT_NE(ReadFileBytes(cwd / "Files.txt").find("\t\xC8\xC3\xD0\xC0??.COD\r\n"), std::string::npos);
}

}  // namespace
}  // namespace volcat::test
