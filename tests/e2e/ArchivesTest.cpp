// --archives end to end: an archive is listed exactly as the folder that
// unpacking it would make; damage gives one line and the run goes on.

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
std::string Lists(const fs::path& workingFolder, std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"-l", "out.lst", "-t", "out.txt"});
    const VolcatRun run = RunVolcat(workingFolder, arguments);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return ReadFileBytes(workingFolder / "out.lst") + "\n=====\n" + ReadFileBytes(workingFolder / "out.txt");
}

// Members of the archive as unpacking leaves them (climbing names lose their
// climbing components; the inner archive unpacked into a folder of its name).
struct Member {
    std::string nameInArchive;
    std::string unpackedPath;
    std::string bytes;
};

TEST(Archives, AnArchiveListsAsTheFolderUnpackingMakes) {
    const std::string nested = ArchiveBuilder(ArchiveBuilder::kTar)
                                   .file("C.bkd", DiskBytes(OneFileDisk()))
                                   .file("deeper/D.img", DiskBytes(MicrodosDisk()))
                                   .bytes();
    const std::vector<Member> members = {
        {"inner/B.img", "inner/B.img", DiskBytes(HcdosDisk())},
        {"A.DSK", "A.dsk", DiskBytes(MicrodosDisk())},
        {"readme.txt", "", "not an image"},
        {"../../up.img", "up.img", DiskBytes(OneFileDisk())},
        {"short.img", "short.img", "too short to be a disk"},
        {"unknown.img", "unknown.img", std::string(2048, '\0')},
    };
    for (const auto kind : {ArchiveBuilder::kZip, ArchiveBuilder::kTarGz, ArchiveBuilder::kSevenZip}) {
        for (const bool recursive : {false, true}) {
            TempDir packed;
            TempDir unpacked;
            ArchiveBuilder archive(kind);
            for (const Member& member : members) archive.file(member.nameInArchive, member.bytes);
            archive.file("nested.tar", nested);
            const std::string name = kind == ArchiveBuilder::kZip ? "GAMES.zip"
                                     : kind == ArchiveBuilder::kTarGz ? "GAMES.tar.gz" : "GAMES.7z";
            fs::create_directories(packed / "F");
            archive.writeTo(packed / "F" / name);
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

TEST(Archives, WithoutTheOptionArchivesAreOrdinaryFiles) {
    TempDir with;
    TempDir without;
    for (const TempDir* top : {&with, &without}) {
        fs::create_directories(*top / "F");
        WriteFileBytes(*top / "F" / "top.img", DiskBytes(OneFileDisk()));
    }
    ArchiveBuilder(ArchiveBuilder::kZip).file("A.dsk", DiskBytes(MicrodosDisk())).writeTo(with / "F" / "GAMES.zip");
    EXPECT_EQ(Lists(with.path(), {"-r", "F"}), Lists(without.path(), {"-r", "F"}));
}

// A damaged archive: the images read before the fault, then one line with
// libarchive's reason, then the folder's end; the run goes on and ends with 0.
TEST(Archives, DamageGivesOneLineAfterWhatWasRead) {
    TempDir dir;
    fs::create_directories(dir / "F");
    const std::string whole = ArchiveBuilder(ArchiveBuilder::kTar)
                                  .file("A.dsk", DiskBytes(OneFileDisk()))
                                  .file("B.dsk", DiskBytes(OneFileDisk()))
                                  .bytes();
    WriteFileBytes(dir / "F" / "cut.tar", whole.substr(0, 512 + 12 * kDiskBlock + 700));
    WriteFileBytes(dir / "F" / "not.zip", "plain text, no archive");
    WriteFileBytes(dir / "F" / "z.img", DiskBytes(OneFileDisk()));
    const std::string oneFileListing = kSeparator + "\nA.dsk = Size: 6144; Format: MicroDOS\n[+]A.dsk/\n"
                                       "   ONE            = Blk: 0001 ; Addr: 001000 ; Size: 000144\n\n";
    const std::string lists = Lists(dir.path(), {"--archives", "F"});
    const std::string expectedList =
        "F\n" + kSeparator + "\nz.img = Size: 6144; Format: MicroDOS\n[+]z.img/\n"
        "   ONE            = Blk: 0001 ; Addr: 001000 ; Size: 000144\n\n\n\n"
        "F/cut.tar\n" + oneFileListing +
        "Unable to read the archive F/cut.tar: Truncated tar archive\n\n\n"
        "F/not.zip\nUnable to read the archive F/not.zip: Unrecognized archive format\n\n\n";
    EXPECT_EQ(lists.substr(0, lists.find("\n=====\n")), Expected(expectedList));
}

// An image inside an archive goes to DIR/<folder>/GAMES.zip/<member folder>/<image>/,
// its files dated like the member.
TEST(Archives, ExtractionPutsAnArchivesImagesBelowItsName) {
    TempDir dir;
    fs::create_directories(dir / "F");
    const BuiltDisk disk = OneFileDisk();
    ArchiveBuilder(ArchiveBuilder::kZip).file("inner/B.img", DiskBytes(disk), 1400000000).writeTo(dir / "F" / "GAMES.zip");
    const VolcatRun run = RunVolcat(dir.path(), {"--archives", "--extract", "OUT", "F"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const fs::path extracted = dir / "OUT" / "GAMES.zip" / "inner" / "B.img" / "ONE";
    ASSERT_TRUE(fs::is_regular_file(extracted)) << run.err;
    EXPECT_EQ(ReadFileBytes(extracted), disk.files.front().data);
    struct stat status {};
    ASSERT_EQ(::stat(extracted.c_str(), &status), 0);
    EXPECT_EQ(status.st_mtim.tv_sec, 1400000000);
}

// An archive named as the operand is listed alone, as a folder holding only it.
TEST(Archives, AnArchiveOperandIsListedAlone) {
    TempDir dir;
    fs::create_directories(dir / "F");
    WriteFileBytes(dir / "F" / "other.img", DiskBytes(OneFileDisk()));
    ArchiveBuilder(ArchiveBuilder::kZip).file("A.dsk", DiskBytes(OneFileDisk())).writeTo(dir / "F" / "GAMES.zip");
    const std::string lists = Lists(dir.path(), {"--archives", "F/GAMES.zip"});
    EXPECT_EQ(lists.substr(0, lists.find("\n=====\n")),
              Expected("F\n\n\nF/GAMES.zip\n" + kSeparator + "\nA.dsk = Size: 6144; Format: MicroDOS\n[+]A.dsk/\n"
                       "   ONE            = Blk: 0001 ; Addr: 001000 ; Size: 000144\n\n\n\n"));
}

}  // namespace
}  // namespace volcat::test
