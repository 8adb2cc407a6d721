// --archives end to end, as the scan was built against: an archive is listed
// exactly as the folder that unpacking it would make; damage gives one line and
// the run goes on.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/E2eSupport.h"
#include "e2e/ExtractionSupport.h"
#include "support/ArchiveBuilder.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

std::string DiskBytes(const BuiltDisk& disk) { return std::string(disk.bytes.bytes().begin(), disk.bytes.bytes().end()); }

// Both lists of a run, the list file first.
std::string Lists(const fs::path& workingFolder, std::vector<std::string> arguments, int exitCode = 0) {
    arguments.insert(arguments.end(), {"-l", "out.lst", "-t", "out.txt"});
    const VolcatRun run = RunVolcat(workingFolder, arguments);
    EXPECT_EQ(run.exitCode, exitCode) << run.err;
    return ReadFileBytes(workingFolder / "out.lst") + "\n=====\n" + ReadFileBytes(workingFolder / "out.txt");
}

// Members of the archive as unpacking leaves them (climbing names lose their
// climbing components; the inner archive unpacked into a folder of its name).
struct Member {
    std::string nameInArchive;
    std::string unpackedPath;
    std::string bytes;
};

TEST(ArchiveScan, AnArchiveListsAsTheFolderUnpackingMakes) {
    const std::string nested = PackArchive(AllArchiveKinds()[3], {{"C.bkd", ArchiveMember::Type::kFile, DiskBytes(OneFileDisk())},
                                                                  {"deeper/D.img", ArchiveMember::Type::kFile, DiskBytes(MicrodosDisk())}});
    const std::vector<Member> members = {
        {"inner/B.img", "inner/B.img", DiskBytes(HcdosDisk())},
        {"A.DSK", "A.dsk", DiskBytes(MicrodosDisk())},
        {"readme.txt", "", "not an image"},
        {"../../up.img", "up.img", DiskBytes(OneFileDisk())},
        {"short.img", "short.img", "too short to be a disk"},
        {"unknown.img", "unknown.img", std::string(2048, '\0')},
    };
    for (const ArchiveKind* kind : {&ZipDeflated(), &TarGz(), &AllArchiveKinds()[2]}) {
        for (const bool recursive : {false, true}) {
            TempDir packed;
            TempDir unpacked;
            std::vector<ArchiveMember> archived;
            for (const Member& member : members)
                archived.push_back({member.nameInArchive, ArchiveMember::Type::kFile, member.bytes});
            archived.push_back({"nested.tar", ArchiveMember::Type::kFile, nested});
            const std::string name = "GAMES" + kind->extension;
            fs::create_directories(packed / "F");
            WriteFileBytes(packed / "F" / name, PackArchive(*kind, archived));
            for (const Member& member : members) {
                if (member.unpackedPath.empty()) continue;
                fs::create_directories((unpacked / "F" / name / member.unpackedPath).parent_path());
                WriteFileBytes(unpacked / "F" / name / member.unpackedPath, member.bytes);
            }
            fs::create_directories(unpacked / "F" / name / "nested.tar" / "deeper");
            WriteFileBytes(unpacked / "F" / name / "nested.tar" / "C.bkd", DiskBytes(OneFileDisk()));
            WriteFileBytes(unpacked / "F" / name / "nested.tar" / "deeper" / "D.img", DiskBytes(MicrodosDisk()));
            // Beside the archive: an image, a folder sorting before it and one after.
            for (const TempDir* top : {&packed, &unpacked}) {
                WriteFileBytes(*top / "F" / "top.img", DiskBytes(OneFileDisk()));
                if (!recursive) continue;
                fs::create_directories(*top / "F" / "AAA");
                WriteFileBytes(*top / "F" / "AAA" / "x.img", DiskBytes(HcdosDisk()));
                fs::create_directories(*top / "F" / "zzz");
            }
            // Without -r the archive's folders are listed all the same; F2 has no real subfolders then.
            const std::vector<std::string> options = recursive ? std::vector<std::string>{"-r"} : std::vector<std::string>{};
            for (const bool csv : {false, true}) {
                std::vector<std::string> withArchives = {"--archives", "F"};
                std::vector<std::string> overUnpacked = {"-r", "F"};
                withArchives.insert(withArchives.end(), options.begin(), options.end());
                if (csv) {
                    withArchives.push_back("-c");
                    overUnpacked.push_back("-c");
                }
                EXPECT_EQ(Lists(packed.path(), withArchives), Lists(unpacked.path(), overUnpacked))
                    << name << " recursive " << recursive << " csv " << csv;
            }
        }
    }
}

TEST(ArchiveScan, WithoutTheOptionArchivesAreOrdinaryFiles) {
    TempDir with;
    TempDir without;
    for (const TempDir* top : {&with, &without}) {
        fs::create_directories(*top / "F");
        WriteFileBytes(*top / "F" / "top.img", DiskBytes(OneFileDisk()));
    }
    WriteFileBytes(with / "F" / "GAMES.zip",
                   PackArchive(ZipDeflated(), {{"A.dsk", ArchiveMember::Type::kFile, DiskBytes(MicrodosDisk())}}));
    EXPECT_EQ(Lists(with.path(), {"-r", "F"}), Lists(without.path(), {"-r", "F"}));
}

// A damaged archive: the images read before the fault, then one line with
// libarchive's reason, then the folder's end; the run goes on and ends with 3.
TEST(ArchiveScan, DamageGivesOneLineAfterWhatWasRead) {
    TempDir dir;
    fs::create_directories(dir / "F");
    const std::string whole = PackArchive(AllArchiveKinds()[3], {{"A.dsk", ArchiveMember::Type::kFile, DiskBytes(OneFileDisk())},
                                                                 {"B.dsk", ArchiveMember::Type::kFile, DiskBytes(OneFileDisk())}});
    WriteFileBytes(dir / "F" / "cut.tar", whole.substr(0, 512 + 12 * kDiskBlock + 700));
    WriteFileBytes(dir / "F" / "not.zip", "plain text, no archive");
    WriteFileBytes(dir / "F" / "z.img", DiskBytes(OneFileDisk()));
    const std::string oneFileListing = kSeparator + "\nA.dsk = Size: 6144; Format: MicroDOS\n[+]A.dsk/\n"
                                       "   ONE            = Blk: 0001 ; Addr: 001000 ; Size: 000144\n\n";
    const std::string lists = Lists(dir.path(), {"--archives", "F"}, 3);
    const std::string expectedList =
        "F\n" + kSeparator + "\nz.img = Size: 6144; Format: MicroDOS\n[+]z.img/\n"
        "   ONE            = Blk: 0001 ; Addr: 001000 ; Size: 000144\n\n\n\n"
        "F/cut.tar\n" + oneFileListing +
        "Unable to read the archive F/cut.tar: Truncated tar archive\n\n\n"
        "F/not.zip\nUnable to read the archive F/not.zip: Unrecognized archive format\n\n\n";
    EXPECT_EQ(lists.substr(0, lists.find("\n=====\n")), Expected(expectedList));
}

// A zip member whose data is damaged is named on its archive's line, after the
// images read around it, and on standard error; the reason ends where libarchive's
// text does (it ends this one with a line feed).
TEST(ArchiveScan, ADamagedZipMemberIsNamedAfterTheOthers) {
    TempDir dir;
    fs::create_directories(dir / "F");
    const std::string disk = DiskBytes(OneFileDisk());
    WriteFileBytes(dir / "F" / "x.zip", HandZip({{"A.dsk", disk}, {"B.dsk", "", false, 10}, {"C.dsk", disk}}));
    const std::string reason = "B.dsk: ZIP uncompressed data is wrong size (read 0, expected 10)";
    const auto image = [](const std::string& name) {
        return kSeparator + "\n" + name + " = Size: 6144; Format: MicroDOS\n[+]" + name +
               "/\n   ONE            = Blk: 0001 ; Addr: 001000 ; Size: 000144\n\n";
    };
    const std::string lists = Lists(dir.path(), {"--archives", "F"}, 3);
    EXPECT_EQ(lists.substr(0, lists.find("\n=====\n")),
              Expected("F\n\n\nF/x.zip\n" + image("A.dsk") + image("C.dsk") + "Unable to read the archive F/x.zip: " +
                       reason + "\n\n\n"));
    const VolcatRun run = RunVolcat(dir.path(), {"--archives", "-l", "/dev/null", "-t", "/dev/null", "F"});
    EXPECT_NE(run.err.find("volcat: cannot read the archive F/x.zip: " + reason + "\n"), std::string::npos) << run.err;
}

// An image inside an archive goes to DIR/<folder>/GAMES.zip/<member folder>/<image>/,
// its files dated like the member.
TEST(ArchiveScan, ExtractionPutsAnArchivesImagesBelowItsName) {
    TempDir dir;
    fs::create_directories(dir / "F");
    const BuiltDisk disk = OneFileDisk();
    WriteFileBytes(dir / "F" / "GAMES.zip",
                   PackArchive(ZipDeflated(), {{"inner/B.img", ArchiveMember::Type::kFile, DiskBytes(disk)}}));
    const VolcatRun run = RunVolcat(dir.path(), {"--archives", "--extract", "OUT", "F"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const fs::path extracted = dir / "OUT" / "GAMES.zip" / "inner" / "B.img" / "ONE";
    ASSERT_TRUE(fs::is_regular_file(extracted)) << run.err;
    EXPECT_EQ(ReadFileBytes(extracted), disk.files.front().data);
    struct stat status {};
    ASSERT_EQ(::stat(extracted.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, kMemberTime);
}

// An archive named as the operand is listed alone, as a folder holding only it.
TEST(ArchiveScan, AnArchiveOperandIsListedAlone) {
    TempDir dir;
    fs::create_directories(dir / "F");
    WriteFileBytes(dir / "F" / "other.img", DiskBytes(OneFileDisk()));
    // A link inside an archive is never followed.
    WriteFileBytes(dir / "F" / "GAMES.zip", PackArchive(ZipDeflated(), {{"A.dsk", ArchiveMember::Type::kFile, DiskBytes(OneFileDisk())},
                                                                        {"B.dsk", ArchiveMember::Type::kSymlink, {}, "A.dsk"}}));
    const std::string lists = Lists(dir.path(), {"--archives", "F/GAMES.zip"});
    EXPECT_EQ(lists.substr(0, lists.find("\n=====\n")),
              Expected("F\n\n\nF/GAMES.zip\n" + kSeparator + "\nA.dsk = Size: 6144; Format: MicroDOS\n[+]A.dsk/\n"
                       "   ONE            = Blk: 0001 ; Addr: 001000 ; Size: 000144\n\nB.dsk = Read Error!\n\n\n"));
}

// A member past 16 MiB is kept in an unlinked file in $TMPDIR, which is empty
// again after the run; where none can be made, the image cannot be read.
TEST(ArchiveScan, LargeMembersSpillToTheTemporaryFolder) {
    TempDir dir;
    fs::create_directories(dir / "F");
    std::string large = DiskBytes(OneFileDisk());
    large.resize(17 << 20, '\0');
    WriteFileBytes(dir / "F" / "GAMES.zip", PackArchive(ZipDeflated(), {{"BIG.img", ArchiveMember::Type::kFile, large}}));
    const fs::path temporary = dir / "tmp";
    fs::create_directories(temporary);
    const struct {
        std::string tmpdir;
        std::string imageLines;
    } cases[] = {
        {temporary.string(), kSeparator + "\nBIG.img = Size: 17825792; Format: MicroDOS\n[+]BIG.img/\n"
                             "   ONE            = Blk: 0001 ; Addr: 001000 ; Size: 000144\n\n"},
        {(dir / "missing").string(), "BIG.img = Read Error!\n"},
    };
    for (const auto& c : cases) {
        const VolcatRun run = RunVolcat(dir.path(), {"--archives", "F", "-l", "out.lst", "-t", "out.txt"},
                                        [&] { ::setenv("TMPDIR", c.tmpdir.c_str(), 1); });
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(ReadFileBytes(dir / "out.lst"), Expected("F\n\n\nF/GAMES.zip\n" + c.imageLines + "\n\n")) << c.tmpdir;
        EXPECT_TRUE(fs::is_empty(temporary));
    }
}

}  // namespace
}  // namespace volcat::test
