// Extraction by the real binary: small disks of every format, logical disks
// inside logical disks and AltPro partitions, written into DIR and checked path
// by path, byte by byte, header by header and time by time.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>

#include "e2e/EveryFormatDisks.h"
#include "e2e/ExtractionSupport.h"
#include "readers/CFlpAltproHdd.h"
#include "support/AltproBuilder.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// One image of every format, and images that make no folder at all.
class EveryFormat : public ::testing::Test {
protected:
    void SetUp() override { WriteEveryFormat(archive.path(), want); }

    VolcatRun Run(std::vector<std::string> options) {
        options.push_back(archive.path().string());
        return RunVolcat(cwd.path(), options);
    }

    TempDir archive, cwd;
    WantTree want;
};

TEST_F(EveryFormat, EveryFileByteForByteEveryListedFolderAndTheTimes) {
    const VolcatRun run = Run({"--extract", "out"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    ExpectTree(cwd / "out", want);
}

TEST_F(EveryFormat, BinHeadersHoldTheLoadAddressAndTheLengthModulo65536) {
    const VolcatRun run = Run({"--bin", "--extract", "out"});
    EXPECT_EQ(run.exitCode, 0);
    ExpectTree(cwd / "out", want, true);
    // Spelled out once: MKDOS's BIG.DAT is 3 * 65536 + 1000 bytes long and loads at 0100.
    EXPECT_EQ(ReadFileBytes(cwd / "out" / "mk.img" / "BIG.DAT").substr(0, 4), std::string("\x40\x00\xE8\x03", 4));
}

TEST_F(EveryFormat, TheListsAreTheSameWithAndWithoutExtraction) {
    const std::vector<std::vector<std::string>> modes = {{}, {"-c"}, {"--utf8"}};
    for (const auto& mode : modes) {
        const std::string list = mode.empty() ? "Files.lst" : mode[0] == "-c" ? "Files.csv" : "Files.lst";
        ASSERT_EQ(Run(mode).exitCode, 0);
        const std::string listAlone = ReadFileBytes(cwd / list);
        const std::string textAlone = ReadFileBytes(cwd / "Files.txt");
        std::vector<std::string> withExtraction = mode;
        withExtraction.insert(withExtraction.end(), {"--bin", "--extract", (cwd / "out").string()});
        ASSERT_EQ(Run(withExtraction).exitCode, 0);
        EXPECT_EQ(ReadFileBytes(cwd / list), listAlone);
        EXPECT_EQ(ReadFileBytes(cwd / "Files.txt"), textAlone);
        fs::remove_all(cwd / "out");
    }
}

// A disk whose file is itself an image file: once extracted into a DIR inside the
// scanned tree, a scan of DIR would list it.
TEST(ExtractionInsideTheScannedTree, DirIsNotScannedInThisRunOrTheNext) {
    TempDir cwd;
    const fs::path arc = cwd / "arc";
    fs::create_directories(arc / "sub");
    BuiltDisk disk(40 * kDiskBlock);
    MicrodosFamilyMark(disk.bytes);
    MicrodosCatalog(disk.bytes, 1, {{0, 0, L"INNER.DSK", 20, 14, 0, 14 * 512}});
    disk.bytes.embed(20 * kDiskBlock, MicrodosDisk().bytes);
    WriteImage(arc / "sub" / "outer.dsk", disk.bytes);

    ASSERT_EQ(RunVolcat(cwd.path(), {"-r", arc.string()}).exitCode, 0);
    const std::string list = ReadFileBytes(cwd / "Files.lst");
    const std::string text = ReadFileBytes(cwd / "Files.txt");
    for (int run = 0; run < 2; ++run) {
        RunVolcat(cwd.path(), {"-r", "--extract", "arc/out", arc.string()});
        EXPECT_TRUE(fs::is_regular_file(arc / "out" / "sub" / "outer.dsk" / "INNER.DSK")) << run;
        EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"), list) << run;
        EXPECT_EQ(ReadFileBytes(cwd / "Files.txt"), text) << run;
    }
}

// The name rules on HC-DOS names, which are any 16 bytes: "/", a control byte
// (shown as a space in the BK character set), ".", "..", an empty name, two
// entries of one name and a name that looks like a numbered claim.
BuiltDisk OddlyNamedFiles() {
    BuiltDisk disk = HcdosDisk();
    const std::pair<std::string, std::string> names[] = {
        {"A/B", "A_B"}, {".", "_"}, {"..", "__"}, {"", "_~2"}, {"SAME", "SAME"},
        {"SAME", "SAME~2"}, {"SAME~2", "SAME~2~2"}, {"X\x01Y\x1F", "X Y"},
    };
    std::size_t number = 2;
    for (const auto& [bkName, hostName] : names) {
        PutHcdosRecord(disk.bytes, number, bkName, 0, 10);
        HcdosFile(disk, hostName, number, {number}, 10);
        ++number;
    }
    return disk;
}

// A file and a directory of one name, a directory walked twice, directories that
// are never walked (named "..", numbered 0) and directory names that need the rules.
BuiltDisk OddlyNamedDirectories() {
    BuiltDisk disk(20 * kDiskBlock);
    MkdosMarks(disk.bytes);
    MicrodosCatalog(disk.bytes, 11,
                    {{0, 0, L"ITEM", 10, 1, 0, 10},
                     MarkedDirectory(1, 0, L"ITEM"),
                     {0, 1, L"IN", 11, 1, 0, 11},
                     MarkedDirectory(2, 0, L"TWICE"),
                     MarkedDirectory(2, 0, L"TWICE"),
                     {0, 2, L"T", 12, 1, 0, 12},
                     MarkedDirectory(3, 0, L".."),
                     {0, 3, L"HIDDEN", 13, 1, 0, 13},
                     MarkedDirectory(0, 0, L"ZERO"),
                     MarkedDirectory(4, 0, L"A/B"),
                     MarkedDirectory(5, 0, L"")});
    disk.File("ITEM", 10 * kDiskBlock, 10).File("ITEM~2/IN", 11 * kDiskBlock, 11).File("TWICE/T", 12 * kDiskBlock, 12);
    disk.files.push_back(disk.files.back());
    disk.files.back().path = "TWICE~2/T";
    return disk.Folder("ITEM~2").Folder("TWICE").Folder("TWICE~2").Folder("A_B").Folder("_");
}

// Images shown alike, a control byte in an image's name (shown as "?"), and names
// longer than 255 bytes in UTF-8 (CP1251 host names), cut at a character.
TEST(ExtractionNames, EveryNameIsSafeAndClaimedOnce) {
    TempDir archive, cwd;
    WantTree want;
    const BuiltDisk files = OddlyNamedFiles();
    WriteImage(archive / "names.dsk", files.bytes);
    want.Image("names.dsk", files);
    const BuiltDisk directories = OddlyNamedDirectories();
    WriteImage(archive / "dirs.img", directories.bytes);
    want.Image("dirs.img", directories);

    const std::string cyrillicA = "\xD0\x90";  // CP1251 0xC0
    std::string longName(250, '\xC0');
    std::string cut;
    for (int i = 0; i < 127; ++i) cut += cyrillicA;
    const std::pair<std::string, std::string> images[] = {
        {"X.DSK", "X.dsk"},
        {"X.dsk", "X.dsk~2"},
        {"x.dsk", "x.dsk"},
        {"a\x02" "b.img", "a?b.img"},
        {longName + ".dsk", cut},
        {std::string(249, '\xC0') + "\xC1.dsk", cut.substr(0, 252) + "~2"},
    };
    for (const auto& [hostName, folder] : images) {
        const BuiltDisk disk = OneFileDisk();
        WriteImage(archive / hostName, disk.bytes);
        want.Image(folder, disk);
    }
    const VolcatRun run = RunVolcat(cwd.path(), {"--extract", "out", archive.path().string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    ExpectTree(cwd / "out", want);
}

// With -r every image lies under its folder relative to the start folder, the
// scanned folders keeping their host bytes and the image's folder taking its shown
// name in UTF-8; a scanned folder named like an image beside it is claimed after
// it. Messages show host names as the lists do: UTF-8, no control bytes.
TEST(ExtractionLayout, ScannedFoldersBetweenDirAndTheImage) {
    TempDir archive, cwd;
    const fs::path top = archive.path();
    for (const char* folder : {"sub/deeper", "sub2/x.dsk", "ctl\x01" "dir", "empty", "\xC0"})
        fs::create_directories(top / folder);
    WantTree want;
    const std::pair<std::string, std::string> images[] = {
        {"top.img", "top.img"},
        {"sub/b.img", "sub/b.img"},
        {"sub/deeper/c.img", "sub/deeper/c.img"},
        {"sub2/x.DSK", "sub2/x.dsk"},
        {"sub2/x.dsk/y.img", "sub2/x.dsk~2/y.img"},
    };
    for (const auto& [hostPath, folder] : images) {
        const BuiltDisk disk = OneFileDisk();
        WriteImage(top / hostPath, disk.bytes);
        want.Image(folder, disk);
    }
    // A file that the image file cuts short, to be named on standard error.
    BuiltDisk cut = OneFileDisk();
    cut.bytes.resize(10 * kDiskBlock + 40);
    cut.files[0].data.resize(40);
    WriteImage(top / "ctl\x01" "dir" / "z.img", cut.bytes);
    want.Image("ctl\x01" "dir/z.img", cut);
    // CP1251 names: the folder keeps its byte, the image's folder is "\u0411.img".
    WriteImage(top / "\xC0" / "\xC1.img", cut.bytes);
    want.Image("\xC0/\xD0\x91.img", cut);
    want.scannedFolders = {"sub", "sub/deeper", "sub2", "sub2/x.dsk~2", "ctl\x01" "dir", "\xC0"};

    // The start folder as an absolute path, as "." and as none (the current folder).
    const std::string out = (cwd / "out").string();
    const std::pair<fs::path, std::vector<std::string>> runs[] = {
        {cwd.path(), {"-r", "--extract", out, top.string()}},
        {top, {"-r", "--extract", out, "."}},
        {top, {"-r", "--extract", out}},
    };
    for (const auto& [folder, arguments] : runs) {
        const VolcatRun run = RunVolcat(folder, arguments);
        EXPECT_EQ(run.exitCode, 3) << arguments.size();
        EXPECT_EQ(run.err, "volcat: ctl?dir/z.img/ONE: 40 of 100 bytes: the image file ends\n"
                           "volcat: \xD0\x90/\xD0\x91.img/ONE: 40 of 100 bytes: the image file ends\n");
        ExpectTree(out, want);
        fs::remove_all(out);
    }
}

TEST(ExtractionLayout, AnImageOperandLiesInDirItself) {
    TempDir archive, cwd;
    fs::create_directories(archive / "sub");
    const BuiltDisk disk = OneFileDisk();
    WriteImage(archive / "sub" / "GAME.DSK", disk.bytes);
    WantTree want;
    want.Image("GAME.dsk", disk);
    for (const std::string recursive : {"-r", "--bin"}) {
        const VolcatRun run =
            RunVolcat(cwd.path(), {recursive, "--extract", "out", (archive / "sub" / "GAME.DSK").string()});
        EXPECT_EQ(run.exitCode, 0);
        ExpectTree(cwd / "out", want, recursive == "--bin");
        fs::remove_all(cwd / "out");
    }
}

// mtools reads ANDOS disks as the FAT12 floppies they are: every ANDOS file of the
// samples that mcopy can name exactly is what mcopy copies out. ANDOS keeps all
// entries in the FAT's root, so a file is fetched by its own name.
class McopyCheck : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::is_directory(kSamples)) GTEST_SKIP() << "no samples";
        if (std::system("command -v mcopy >/dev/null 2>&1") != 0) GTEST_SKIP() << "no mcopy";
    }

    // The bytes mcopy copies out of image for name, or nothing when it cannot.
    static std::optional<std::string> Mcopy(const fs::path& image, const std::string& name, const TempDir& scratch) {
        const fs::path copy = scratch / "copy";
        fs::remove(copy);
        const pid_t child = ::fork();
        if (child == 0) {
            ::setenv("MTOOLS_SKIP_CHECK", "1", 1);
            const int quiet = ::open("/dev/null", O_WRONLY);
            ::dup2(quiet, 1);
            ::dup2(quiet, 2);
            const std::string source = "::" + name;
            ::execlp("mcopy", "mcopy", "-n", "-i", image.c_str(), source.c_str(), copy.c_str(), nullptr);
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !fs::is_regular_file(copy)) return std::nullopt;
        return ReadFileBytes(copy);
    }

    // mcopy matches names whatever their case and ends them at a space; a name that,
    // upper-cased, also belongs to another file or a folder of the image is not
    // fetched exactly.
    static std::string Upper(std::string name) {
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return name;
    }
    static bool FetchableExactly(const std::string& name, const std::map<std::string, int>& uses) {
        if (name.empty() || name[0] == '.' || uses.at(Upper(name)) > 1) return false;
        // Printable ASCII only, and no "~" that a claim may have added.
        for (const char c : name)
            if (static_cast<unsigned char>(c) <= ' ' || static_cast<unsigned char>(c) >= '~') return false;
        return true;
    }

    // Compares the files volcat wrote whole out of folder (an ANDOS disk's tree)
    // with what mcopy copies out of fatImage; answers how many were compared.
    static int CompareWithMcopy(const fs::path& folder, const std::string& messages, const fs::path& fatImage) {
        const HostTree tree = ReadHostTree(folder);
        std::map<std::string, int> uses;
        for (const auto& [path, entry] : tree) ++uses[Upper(fs::path(path).filename().string())];
        TempDir scratch;
        int compared = 0;
        for (const auto& [path, entry] : tree) {
            const std::string name = fs::path(path).filename().string();
            if (entry.kind != HostEntry::Kind::kFile || !FetchableExactly(name, uses)) continue;
            if (messages.find("/" + path + ": ") != std::string::npos) continue;  // written short
            const std::optional<std::string> copied = Mcopy(fatImage, name, scratch);
            if (!copied) continue;
            EXPECT_TRUE(*copied == entry.bytes) << folder / path << ": volcat " << entry.bytes.size() << " bytes, mcopy "
                                                << copied->size();
            ++compared;
        }
        return compared;
    }

    const fs::path kSamples = VOLCAT_SAMPLES;
};

TEST_F(McopyCheck, AndosFloppies) {
    int disksCompared = 0;
    for (const auto& [sample, folder] : {std::pair{"andos_test.dsk", "andos_test.dsk"}, {"ANDOS330.DSK", "ANDOS330.dsk"}}) {
        if (!fs::exists(kSamples / sample)) continue;
        TempDir cwd;
        const VolcatRun run = RunVolcat(cwd.path(), {"--extract", "out", (kSamples / sample).string()});
        EXPECT_EQ(run.exitCode, 0) << sample;
        const int compared = CompareWithMcopy(cwd / "out" / folder, run.err, kSamples / sample);
        std::cout << sample << ": " << compared << " files equal what mcopy copies out\n";
        if (compared > 0) ++disksCompared;
    }
    if (disksCompared == 0) GTEST_SKIP() << "mcopy read none of the ANDOS samples";
}

// The hard disk's partition C: holds ANDOS, stored inverted and cut off by the end
// of the file: un-inverted into a file of its own, it is a floppy for mcopy.
TEST_F(McopyCheck, AndosPartitionOfAHardDisk) {
    const fs::path sample = kSamples / "test.hdi";
    if (!fs::exists(sample)) GTEST_SKIP() << "no test.hdi";
    CFlpAltproHdd table(sample.string(), 0);
    ASSERT_EQ(table.ReadCatalog(), 1);
    ASSERT_FALSE(table.Items().empty());
    const std::string image = ReadFileBytes(sample);
    std::string partition = image.substr(static_cast<std::size_t>(table.Items()[0].startBlock) * kDiskBlock);
    for (char& byte : partition) byte = static_cast<char>(~byte);
    TempDir cwd;
    WriteFileBytes(cwd / "partition.img", partition);

    const VolcatRun run = RunVolcat(cwd.path(), {"--extract", "out", sample.string()});
    const int compared = CompareWithMcopy(cwd / "out" / "test.hdi" / "C:", run.err, cwd / "partition.img");
    std::cout << "test.hdi C: " << compared << " files equal what mcopy copies out\n";
    if (compared == 0) GTEST_SKIP() << "mcopy read nothing of the partition";
}

}  // namespace
}  // namespace volcat::test
