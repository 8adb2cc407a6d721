// The command line of extraction and of an image file given as the operand.

#include <gtest/gtest.h>

#include <filesystem>

#include "e2e/E2eSupport.h"
#include "support/BlockZero.h"
#include "support/MicrodosCatalog.h"
#include "app/FolderScanner.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// Builds a 4096-byte MicroDOS disk with one catalogued file, HELLO, at block 20, one block long,
// load address 01000 and 10 bytes long.
DiskBuilder OneFileDisk() {
    DiskBuilder disk(4096);
    MicrodosFamilyMark(disk);
    MicrodosCatalog(disk, 1, {{0, 0, L"HELLO", 20, 1, 01000, 10}});
    return disk;
}

// The listing block for that disk: address and size print in octal with six digits, so 01000 shows
// as 001000 and 10 bytes as 000012.
const std::string kImageBlock = kSeparator + "\nGAME.dsk = Size: 4096; Format: MicroDOS\n[+]GAME.dsk/\n   HELLO          = Blk: 0001 ; Addr: 001000 ; Size: 000012\n\n";

// An image given as the operand is listed alone under its folder part: GAME.DSK's siblings and
// sub/deeper.img never appear, "arc//GAME.DSK" lists under "arc" and a bare name under ".".
TEST(ImageOperand, IsListedAloneUnderItsFolderPart) {
    TempDir cwd;
    fs::create_directories(cwd / "arc" / "sub");
    OneFileDisk().writeTo(cwd / "arc" / "GAME.DSK");
    OneFileDisk().writeTo(cwd / "arc" / "other.img");
    OneFileDisk().writeTo(cwd / "arc" / "sub" / "deeper.img");
    OneFileDisk().writeTo(cwd / "GAME.DSK");
    const std::string arc = (cwd / "arc").string();
    const std::pair<std::string, std::string> cases[] = {
        {arc + "/GAME.DSK", arc},
        {"arc//GAME.DSK", "arc"},
        {"GAME.DSK", "."},
        {"./GAME.DSK", "."},
    };
    for (const auto& [operand, folder] : cases) {
        for (const std::string recursive : {"-r", "--utf8"}) {
            const VolcatRun run = RunVolcat(cwd.path(), {recursive, operand});
            EXPECT_EQ(run.exitCode, 0) << operand;
            const std::string expected = folder + "\n" + kImageBlock + "\n\n";
            // The "-r" run is compared through Expected, so its line ends are CR LF; the "--utf8"
            // run keeps plain "\n".
            EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"), recursive == "-r" ? Expected(expected) : expected) << operand;
        }
    }
}

// Doubled slashes collapse, a root image keeps "/" and a name without a folder gives ".".
TEST(ImageOperand, ARootImageShowsTheRootFolder) {
    EXPECT_EQ(FolderPartOf("/x.img"), "/");
    EXPECT_EQ(FolderPartOf("//x.img"), "/");
    EXPECT_EQ(FolderPartOf("x.img"), ".");
    EXPECT_EQ(FolderPartOf("a/b//x.img"), "a/b");
}

// Each case pairs an extract folder with an operand whose catalogued folder lies at or below it;
// for an image operand that is its folder part, so arc/sub is refused for arc/sub/GAME.DSK.
TEST(ExtractFolder, ThatHoldsTheCataloguedFolderIsRefused) {
    TempDir cwd;
    fs::create_directories(cwd / "arc" / "sub");
    OneFileDisk().writeTo(cwd / "arc" / "sub" / "GAME.DSK");
    const std::string arc = (cwd / "arc").string();
    const std::pair<std::string, std::string> cases[] = {
        {arc, arc}, {cwd.path().string(), arc}, {"/", arc}, {arc + "/sub", arc + "/sub/GAME.DSK"}, {"arc/", "arc/sub"}};
    for (const auto& [extractFolder, operand] : cases) {
        const VolcatRun run = RunVolcat(cwd.path(), {"--extract", extractFolder, operand});
        EXPECT_EQ(run.exitCode, 2) << extractFolder;
        EXPECT_EQ(run.err, "volcat: " + extractFolder + " holds the folder being catalogued\n");
        // The refusal comes before any listing is written.
        EXPECT_FALSE(fs::exists(cwd / "Files.lst"));
    }
}

// A plain file, or a folder whose parent is missing, ends with exit 2 and the system's reason, and
// the old Files.lst is left untouched.
TEST(ExtractFolder, ThatIsNoFolderOrCannotBeMadeExitsWithTwo) {
    TempDir cwd;
    WriteFileBytes(cwd / "Files.lst", "old");
    WriteFileBytes(cwd / "file", "x");
    fs::create_directories(cwd / "empty");
    const std::pair<std::string, std::string> cases[] = {{"file", "Not a directory"},
                                                         {"missing/out", "No such file or directory"}};
    for (const auto& [extractFolder, reason] : cases) {
        const VolcatRun run = RunVolcat(cwd.path(), {"--extract", extractFolder, (cwd / "empty").string()});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.err, "volcat: cannot extract into " + extractFolder + ": " + reason + "\n");
        EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"), "old");
    }
}

// The image under arc/out is skipped, so the listing holds only the folder line and its blank
// lines.
TEST(ExtractFolder, InsideTheScannedTreeIsNotScanned) {
    TempDir cwd;
    fs::create_directories(cwd / "arc" / "out");
    OneFileDisk().writeTo(cwd / "arc" / "out" / "GAME.DSK");
    const std::string arc = (cwd / "arc").string();
    const VolcatRun run = RunVolcat(cwd.path(), {"-r", "--extract", "arc/out", arc});
    EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"), Expected(arc + "\n\n\n"));
}

}  // namespace
}  // namespace volcat::test
