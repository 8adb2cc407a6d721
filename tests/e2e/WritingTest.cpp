// Writing through the real binary: what is refused leaves the image byte for byte
// (and its time) as it was; the round trips of each format, once its editor exists.

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/WrittenDisk.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"
#include "support/UsageDisks.h"
#include "support/VolcatRunner.h"
#include "support/WriteFaults.h"
#include "write/EditorFactory.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// RT-11's B made a logical disk by its type.
DiskBuilder Rt11WithLogicalDisk() {
    DiskBuilder disk = Rt11Disk();
    return disk.radix50(kRt11Segment + 10 + 2 * 14 + 6, "DSK", 1);
}

struct RefusalCase {
    std::string what;
    std::function<void(const fs::path& dir)> setUp;
    std::vector<std::string> arguments;
    std::string error;  // the start of standard error
};

// Each is refused with exit 2 before anything is written.
TEST(WritingRefusals, LeaveTheImageByteForByte) {
    const std::vector<RefusalCase> cases = {
        {"a folder", [](const fs::path& d) { fs::create_directory(d / "disk.img"); },
         {"--mkdir", "/X", "disk.img"}, "volcat: disk.img: not a regular file\n"},
        {"a FIFO", [](const fs::path& d) { ::mkfifo((d / "disk.img").c_str(), 0600); },
         {"--mkdir", "/X", "disk.img"}, "volcat: disk.img: not a regular file\n"},
        {"an archive", [](const fs::path& d) { MkdosDisk().writeTo(d / "disk.zip"); },
         {"--mkdir", "/X", "disk.zip"}, "volcat: disk.zip: an archive: extract the image from it first\n"},
        {"a compressed image", [](const fs::path& d) { MkdosDisk().writeTo(d / "disk.img.gz"); },
         {"--mkdir", "/X", "disk.img.gz"}, "volcat: disk.img.gz: an archive: extract the image from it first\n"},
        {"no such image", [](const fs::path&) {}, {"--mkdir", "/X", "disk.img"},
         "volcat: disk.img: No such file or directory\n"},
        {"no known format", [](const fs::path& d) { WriteFileBytes(d / "disk.img", std::string(8192, 'x')); },
         {"--mkdir", "/X", "disk.img"}, "volcat: disk.img: not a disk of a known format\n"},
        {"too short for any format", [](const fs::path& d) { WriteFileBytes(d / "disk.img", std::string(100, 'x')); },
         {"--mkdir", "/X", "disk.img"}, "volcat: disk.img: not a disk of a known format\n"},
        {"a second hard link",
         [](const fs::path& d) { MkdosDisk().writeTo(d / "disk.img"); fs::create_hard_link(d / "disk.img", d / "other.img"); },
         {"--mkdir", "/X", "disk.img"},
         "volcat: disk.img: it has 2 hard links: the change would reach one name, the others would keep the old disk\n"},
        {"a path into an archive", [](const fs::path& d) { MkdosDisk().writeTo(d / "games.zip"); },
         {"--mkdir", "/X", "games.zip/disk.img"},
         "volcat: games.zip/disk.img: inside an archive: extract the image from it first\n"},
        {"a new disk inside an archive", [](const fs::path& d) { MkdosDisk().writeTo(d / "games.zip"); },
         {"--new", "MKDOS", "games.zip/new.img"}, "volcat: games.zip/new.img: inside an archive: make the disk outside it\n"},
        {"HC-DOS", [](const fs::path& d) { HcdosDisk().writeTo(d / "disk.img"); }, {"--mkdir", "/X", "disk.img"},
         "volcat: disk.img: a disk of HC-DOS: VOLCAT writes RT-11, ANDOS, MKDOS, AO-DOS, CSIDOS3 and NORD disks only\n"},
        {"DX-DOS", [](const fs::path& d) { DiskBuilder disk(200 * kDiskBlock); FatBootSector(disk, "DX-DOS ").writeTo(d / "disk.img"); },
         {"--mkdir", "/X", "disk.img"}, "volcat: disk.img: a disk of DX-DOS: VOLCAT writes RT-11, ANDOS, MKDOS, AO-DOS, CSIDOS3 and NORD disks only\n"},
        {"an AltPro hard disk", [](const fs::path& d) { AltproImage(false, {{1, 1600, AndosDisk()}}).writeTo(d / "disk.img"); },
         {"--mkdir", "/C:/X", "disk.img"}, "volcat: disk.img: a disk of AltPro HDD: VOLCAT writes RT-11, ANDOS, MKDOS, AO-DOS, CSIDOS3 and NORD disks only\n"},
        {"into a logical disk", [](const fs::path& d) { Rt11WithLogicalDisk().writeTo(d / "disk.img"); },
         {"--add", "host.bin", "--into", "/B.DSK/", "disk.img"}, "volcat: disk.img: logical disks cannot be written\n"},
        {"into a logical disk's file", [](const fs::path& d) { Rt11WithLogicalDisk().writeTo(d / "disk.img"); },
         {"--delete", "/B.DSK/A.BIN", "disk.img"}, "volcat: disk.img: logical disks cannot be written\n"},
        {"a usage problem", [](const fs::path& d) { MkdosDisk(MkdosRecords(), 3, 44).writeTo(d / "disk.img"); },
         {"--mkdir", "/X", "disk.img"},
         "volcat: disk.img: block 0 says 44 blocks used, the catalogue 45\n"
         "volcat: disk.img: not changed: its usage checks find problems\n"},
        // The reader places ANDOS's catalogue after two FATs whatever the boot block says.
        {"an ANDOS boot block giving three FATs",
         [](const fs::path& d) { AndosDisk().byte(16, 3).writeTo(d / "disk.img"); }, {"--mkdir", "/X", "disk.img"},
         "volcat: disk.img: the boot block gives 3 FAT copies, ANDOS keeps 2\n"},
        {"a trimmed image", [](const fs::path& d) { MkdosDisk().resize(60 * kDiskBlock).writeTo(d / "disk.img"); },
         {"--mkdir", "/X", "disk.img"}, "volcat: disk.img: "},
        {"a trimmed image too large to grow",
         [](const fs::path& d) { MkdosDisk().word(0466, 1788).writeTo(d / "disk.img"); },
         {"--mkdir", "/X", "--grow", "disk.img"}, "volcat: disk.img: trimmed image: the disk has 1788 blocks"},
        {"no host file", [](const fs::path& d) { MkdosDisk().writeTo(d / "disk.img"); },
         {"--add", "none.bin", "disk.img"}, "volcat: none.bin: No such file or directory\n"},
        {"a FIFO in a host folder",
         [](const fs::path& d) {
             MkdosDisk().writeTo(d / "disk.img");
             fs::create_directory(d / "sub");
             ::mkfifo((d / "sub" / "pipe").c_str(), 0600);
         },
         {"--add", "sub", "disk.img"}, "volcat: sub/pipe: not a regular file or folder\n"},
        {"a BK header that disagrees",
         [](const fs::path& d) { MkdosDisk().writeTo(d / "disk.img"); WriteFileBytes(d / "h.bin", std::string("\0\2\12\0abc", 7)); },
         {"--add", "h.bin", "--bin", "disk.img"}, "volcat: h.bin: its BK header states 10 bytes, but 3 follow it\n"},
        {"no BK header at all",
         [](const fs::path& d) { MkdosDisk().writeTo(d / "disk.img"); WriteFileBytes(d / "h.bin", "ab"); },
         {"--add", "h.bin", "--bin", "disk.img"}, "volcat: h.bin: too short for a BK header\n"},
        {"what the editor refuses", [](const fs::path& d) { MkdosDisk().writeTo(d / "disk.img"); },
         {"--delete", "/NO.SUCH", "disk.img"}, "volcat: disk.img: "},
        {"a new image over a file", [](const fs::path& d) { MkdosDisk().writeTo(d / "disk.img"); },
         {"--new", "MKDOS", "disk.img"}, "volcat: disk.img: a file of that name exists\n"},
        {"a new image over a dangling link", [](const fs::path& d) { fs::create_symlink(d / "gone.img", d / "disk.img"); },
         {"--new", "MKDOS", "disk.img"}, "volcat: disk.img: a file of that name exists\n"},
        // The listing would not take them for floppies.
        {"a new hard disk's name", [](const fs::path&) {}, {"--new", "MKDOS", "disk.hdi"},
         "volcat: disk.hdi: a new floppy is named *.img, *.bkd or *.dsk (any letter case)\n"},
        {"a new disk named .bin", [](const fs::path&) {}, {"--new", "RT-11", "disk.bin"},
         "volcat: disk.bin: a new floppy is named *.img, *.bkd or *.dsk (any letter case)\n"},
        {"a new disk without an extension", [](const fs::path&) {}, {"--new", "ANDOS", "DISK"},
         "volcat: DISK: a new floppy is named *.img, *.bkd or *.dsk (any letter case)\n"},
    };
    for (const RefusalCase& c : cases) {
        TempDir dir;
        WriteFileBytes(dir / "host.bin", "host");
        c.setUp(dir.path());
        // The time of every file of the folder, and the bytes of the regular ones.
        std::vector<std::pair<fs::path, std::string>> before;
        std::vector<fs::file_time_type> times;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            before.emplace_back(entry.path(), entry.is_regular_file() ? ReadFileBytes(entry.path()) : "");
            times.push_back(fs::symlink_status(entry.path()).type() == fs::file_type::symlink
                                ? fs::file_time_type{} : fs::last_write_time(entry.path()));
        }
        const VolcatRun run = RunVolcat(dir.path(), c.arguments);
        EXPECT_EQ(run.exitCode, 2) << c.what << ": " << run.err;
        EXPECT_TRUE(run.err.starts_with(c.error)) << c.what << ": " << run.err;
        EXPECT_EQ(run.out, "") << c.what;
        std::size_t count = 0;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            (void)entry;
            ++count;
        }
        EXPECT_EQ(count, before.size()) << c.what << ": a file was left";
        for (std::size_t i = 0; i < before.size(); ++i) {
            if (!fs::is_regular_file(fs::symlink_status(before[i].first))) continue;
            EXPECT_EQ(ReadFileBytes(before[i].first), before[i].second) << c.what << ": " << before[i].first;
            EXPECT_EQ(fs::last_write_time(before[i].first), times[i]) << c.what << ": " << before[i].first;
        }
    }
}

TEST(WritingRefusals, ATrimmedImageNamesGrow) {
    TempDir dir;
    MkdosDisk().resize(60 * kDiskBlock).writeTo(dir / "disk.img");
    const VolcatRun run = RunVolcat(dir.path(), {"--mkdir", "/X", "disk.img"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("volcat: disk.img: a trimmed image: --grow pads it with zero blocks to the 100 blocks its "
                           "header states\n"),
              std::string::npos)
        << run.err;
}

TEST(WritingRefusals, AStatedSizeBeyondAFloppyIsNoSizeToGrowTo) {
    TempDir dir;
    MkdosDisk().word(0466, 1788).writeTo(dir / "disk.img");
    const VolcatRun run = RunVolcat(dir.path(), {"--mkdir", "/X", "--grow", "disk.img"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("volcat: disk.img: its header states 1788 blocks, more than 1700: not a size to grow to\n"),
              std::string::npos)
        << run.err;
}

TEST(WritingRefusals, AUsageErrorNamesItself) {
    TempDir dir;
    const VolcatRun run = RunVolcat(dir.path(), {"--add", "a.bin", "-r", "disk.img"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, "volcat: --add cannot go with -r\nTry 'volcat --help'.\n");
}

// Whether VOLCAT has an editor for format yet: the round trips need one.
bool EditorExists(OsType format) {
    std::string why;
    auto blank = MakeBlankDisk(format, 1600, why);
    return blank && CreateEditor(format, *blank, FileDate{2024, 1, 1}) != nullptr;
}

std::string Listing(const fs::path& dir, const std::string& image) {
    const VolcatRun run = RunVolcat(dir, {image, "-l", "-", "-t", "/dev/null"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return run.out;
}

struct FormatCase {
    OsType format;
    std::string name;
    bool loadAddress;  // RT-11 keeps none
};
const std::vector<FormatCase> kFormats = {{OS_RT11, "RT-11", false}, {OS_ANDOS, "ANDOS", true}, {OS_MKDOS, "MKDOS", true}};

// --new, then files of 0, 1, 511, 512 and 513 bytes, a directory, a delete and a
// re-add into the room freed; after each step the listing, extraction and the
// usage checks agree with what was done.
TEST(WritingRoundTrips, EachFormat) {
    for (const FormatCase& format : kFormats) {
        if (!EditorExists(format.format)) {
            std::cout << "no editor for " << format.name << " yet\n";
            continue;
        }
        SCOPED_TRACE(format.name);
        TempDir dir;
        const std::string image = "disk.img";
        ASSERT_EQ(RunVolcat(dir.path(), {"--new", format.name, image}).exitCode, 0);
        ExpectSound(dir.path(), image);
        EXPECT_TRUE(Extracted(dir.path(), image).empty());
        std::map<std::string, std::string> want;
        for (const std::size_t length : {0, 1, 511, 512, 513}) {
            const std::string name = "F" + std::to_string(length) + ".BIN";
            std::string data(length, '\0');
            for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<char>('A' + (i * 7 + length) % 26);
            WriteFileBytes(dir / name, data);
            const VolcatRun run = RunVolcat(dir.path(), {"--add", name, image});
            ASSERT_EQ(run.exitCode, 0) << name << ": " << run.err;
            EXPECT_EQ(run.out, "");
            // RT-11 keeps whole blocks, the rest zero.
            if (format.format == OS_RT11) data.resize((length + 511) / 512 * 512, '\0');
            want["disk.img/" + name] = data;
            ExpectSound(dir.path(), image);
            const auto files = Extracted(dir.path(), image);
            for (const auto& [path, bytes] : want) EXPECT_EQ(files.count(path) ? files.at(path) : "<none>", bytes) << path;
            EXPECT_NE(Listing(dir.path(), image).find(name), std::string::npos) << name;
        }
        if (format.format == OS_ANDOS && std::system("command -v mcopy >/dev/null 2>&1") == 0) {
            // mtools reads what VOLCAT wrote byte for byte.
            for (const auto& [path, bytes] : want) {
                const std::string name = path.substr(path.find('/') + 1);
                const std::string command = "cd '" + dir.path().string() + "' && MTOOLS_SKIP_CHECK=1 mcopy -n -o -i " +
                                            image + " ::" + name + " mcopied.bin 2>/dev/null";
                EXPECT_EQ(std::system(command.c_str()), 0) << name;
                EXPECT_EQ(ReadFileBytes(dir / "mcopied.bin"), bytes) << name;
            }
        }
        if (format.format != OS_RT11) {
            ASSERT_EQ(RunVolcat(dir.path(), {"--mkdir", "/SUB", image}).exitCode, 0);
            ASSERT_EQ(RunVolcat(dir.path(), {"--add", "F1.BIN", "--into", "/SUB", image}).exitCode, 0);
            want["disk.img/SUB/F1.BIN"] = want["disk.img/F1.BIN"];
            EXPECT_EQ(Extracted(dir.path(), image), want);
            ExpectSound(dir.path(), image);
        }
        ASSERT_EQ(RunVolcat(dir.path(), {"--delete", "/F512.BIN", image}).exitCode, 0);
        want.erase("disk.img/F512.BIN");
        EXPECT_EQ(Extracted(dir.path(), image), want);
        ExpectSound(dir.path(), image);
        EXPECT_EQ(Listing(dir.path(), image).find("F512.BIN"), std::string::npos);
        ASSERT_EQ(RunVolcat(dir.path(), {"--add", "F512.BIN", image}).exitCode, 0);
        want["disk.img/F512.BIN"] = ReadFileBytes(dir / "F512.BIN");
        EXPECT_EQ(Extracted(dir.path(), image), want);
        ExpectSound(dir.path(), image);
        // A name that exists is refused, and replaced with --overwrite.
        EXPECT_EQ(RunVolcat(dir.path(), {"--add", "F512.BIN", image}).exitCode, 2);
        EXPECT_EQ(RunVolcat(dir.path(), {"--add", "F1.BIN", "--as", "F512.BIN", "--overwrite", image}).exitCode, 0);
        // A full disk: a file larger than the room left is refused, the image as it was.
        const std::string before = ReadFileBytes(dir / image);
        WriteFileBytes(dir / "BIG.BIN", std::string(fs::file_size(dir / image) - 512, 'b'));
        EXPECT_EQ(RunVolcat(dir.path(), {"--add", "BIG.BIN", image}).exitCode, 2);
        EXPECT_EQ(ReadFileBytes(dir / image), before);
        EXPECT_TRUE(Copies(dir.path()).empty());
    }
}

// The faults of the test build, through a real editor: a damaged copy is not
// put in place; a run killed or interrupted before the rename leaves the image.
TEST(WritingFaults, DamageAndSignalsThroughTheBinary) {
    if (!EditorExists(OS_MKDOS)) GTEST_SKIP() << "no MKDOS editor yet";
    TempDir dir;
    // Bytes that never repeat a run: the damage finds /A's data in one place.
    FilledMkdosDisk().writeTo(dir / "disk.img");
    WriteFileBytes(dir / "new.bin", "hello");
    const std::string bytes = ReadFileBytes(dir / "disk.img");
    const std::vector<std::string> add = {"--add", "new.bin", "disk.img"};

    const VolcatRun damaged =
        VolcatProcess(VOLCAT_FAULTY_WRITE_BINARY, dir.path(), add, [] { ::setenv("VOLCAT_TEST_DAMAGE", "1", 1); }).Finish();
    EXPECT_EQ(damaged.exitCode, 3);
    EXPECT_TRUE(damaged.err.starts_with(
        "volcat: disk.img: verification failed: the copy reads back other bytes than were written, from byte "))
        << damaged.err;
    EXPECT_EQ(ReadFileBytes(dir / "disk.img"), bytes);
    EXPECT_TRUE(Copies(dir.path()).empty());

    const fs::path fifo = dir / "stop";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const int number : {SIGINT, SIGKILL}) {
        VolcatProcess run(VOLCAT_FAULTY_WRITE_BINARY, dir.path(), add,
                          [&] { ::setenv("VOLCAT_TEST_STOP_FIFO", fifo.c_str(), 1); });
        const int writer = OpenStopWhenReached(fifo.string(), run.Pid());
        ASSERT_GE(writer, 0) << "the run did not reach its stop";
        ::kill(run.Pid(), number);
        const VolcatRun stopped = run.Finish();
        ::close(writer);
        if (number == SIGINT) {
            EXPECT_EQ(stopped.exitCode, 128 + SIGINT);
            EXPECT_TRUE(Copies(dir.path()).empty());
        } else {
            EXPECT_EQ(stopped.signal, SIGKILL);
            EXPECT_EQ(Copies(dir.path()).size(), 1u);
        }
        EXPECT_EQ(ReadFileBytes(dir / "disk.img"), bytes);
    }
    const VolcatRun next = RunVolcat(dir.path(), add);
    EXPECT_EQ(next.exitCode, 0) << next.err;
    EXPECT_TRUE(Copies(dir.path()).empty());
}

// What is no fault of the disk's, or only space no entry owns, refuses no change:
// the writer allocates only what the format records as free, and leaves the rest
// byte for byte as it was.
TEST(WritingBesideWhatIsNoFault, ATentativeFileAndLostClustersStayAsTheyWere) {
    if (!EditorExists(OS_RT11) || !EditorExists(OS_ANDOS)) GTEST_SKIP() << "no RT-11 or ANDOS editor yet";
    struct Kept {
        std::size_t at, bytes;
    };
    struct Case {
        std::string what;
        DiskBuilder disk;
        std::vector<Kept> kept;
        int usageExit;
        std::string usageLine;
    };
    DiskBuilder tentative = Rt11Disk({{02000, "A", 10}, {0400, "NEW", 25}, {01000, "", 30}}, 85);
    tentative.fill(30 * kDiskBlock, 25 * kDiskBlock, 0x5A);
    DiskBuilder lost = AndosDisk();
    CopyFat(SetFatLink(lost, 10, 0xFFF));
    const std::vector<Case> cases = {
        // The tentative entry in slot 1 and its 25 blocks from block 30.
        {"RT-11 tentative file", tentative, {{kRt11Segment + 10 + 14, 14}, {30 * kDiskBlock, 25 * kDiskBlock}}, 0,
         "    note: tentative file \"NEW.BIN\" (a write never closed)\n"},
        // Cluster 10's entry (bytes 15-16 of each FAT, with cluster 11's) still in use, in no chain.
        {"ANDOS lost cluster", lost, {{kFatStart + 15, 3}, {kSecondFat + 15, 3}}, 3,
         "    problem: lost clusters (in use, in no file's chain): 1\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        c.disk.writeTo(dir / "disk.img");
        WriteFileBytes(dir / "add.bin", std::string(1000, 'n'));
        const std::string before = ReadFileBytes(dir / "disk.img");
        const VolcatRun add = RunVolcat(dir.path(), {"--add", "add.bin", "--as", "ADD.BIN", "disk.img"});
        EXPECT_EQ(add.exitCode, 0) << c.what << ": " << add.err;
        const std::string after = ReadFileBytes(dir / "disk.img");
        for (const Kept& kept : c.kept)
            EXPECT_EQ(after.substr(kept.at, kept.bytes), before.substr(kept.at, kept.bytes)) << c.what << " at " << kept.at;
        const VolcatRun usage = RunVolcat(dir.path(), {"--usage", "disk.img"});
        EXPECT_EQ(usage.exitCode, c.usageExit) << c.what << ": " << usage.out;
        EXPECT_NE(usage.out.find(c.usageLine), std::string::npos) << c.what << ": " << usage.out;
        const VolcatRun list = RunVolcat(dir.path(), {"disk.img", "-l", "-", "-t", "/dev/null"});
        EXPECT_NE(list.out.find("ADD.BIN"), std::string::npos) << c.what << ": " << list.out;
    }
}

// RT-11 takes a file's type for what it is: a .DSK file lists as a logical disk, and
// is verified as the file it was added as.
TEST(WritingRt11, AFileOfTypeDskListsAsALogicalDisk) {
    if (!EditorExists(OS_RT11)) GTEST_SKIP() << "no RT-11 editor yet";
    TempDir dir;
    ASSERT_EQ(RunVolcat(dir.path(), {"--new", "RT-11", "--size", "100", "disk.img"}).exitCode, 0);
    WriteFileBytes(dir / "inner.bin", std::string(1000, 'x'));
    const VolcatRun add = RunVolcat(dir.path(), {"--add", "inner.bin", "--as", "INNER.DSK", "disk.img"});
    EXPECT_EQ(add.exitCode, 0) << add.err;
    const VolcatRun list = RunVolcat(dir.path(), {"disk.img", "-l", "-", "-t", "/dev/null"});
    EXPECT_NE(list.out.find("[*]disk.img/INNER.DSK Logical Disk = Size: 1024;"), std::string::npos) << list.out;
}

// The names the listing takes for a floppy, in any letter case: each new disk is
// listed and sound.
TEST(WritingNew, TakesTheNamesOfFloppies) {
    TempDir dir;
    for (const std::string name : {"a.IMG", "b.Bkd", "c.dsk"}) {
        const VolcatRun run = RunVolcat(dir.path(), {"--new", "MKDOS", name});
        EXPECT_EQ(run.exitCode, 0) << name << ": " << run.err;
        ExpectSound(dir.path(), name);
    }
}

// A dry run prints its plan and leaves the image and its time alone.
TEST(WritingDryRun, WritesNothing) {
    if (!EditorExists(OS_MKDOS)) GTEST_SKIP() << "no MKDOS editor yet";
    TempDir dir;
    MkdosDisk().writeTo(dir / "disk.img");
    WriteFileBytes(dir / "new.bin", "hello");
    const std::string bytes = ReadFileBytes(dir / "disk.img");
    const auto time = fs::last_write_time(dir / "disk.img");
    const VolcatRun run = RunVolcat(dir.path(), {"--add", "new.bin", "--dry-run", "disk.img"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out, "");
    EXPECT_EQ(ReadFileBytes(dir / "disk.img"), bytes);
    EXPECT_EQ(fs::last_write_time(dir / "disk.img"), time);
    EXPECT_TRUE(Copies(dir.path()).empty());
}

// Renaming the copy over the image needs only the folder's permission: an image its
// user may not write stays as it is, though the folder lets anyone write.
TEST(WritingPermissions, AnImageTheUserMayNotWriteIsRefused) {
    if (!EditorExists(OS_MKDOS)) GTEST_SKIP() << "no MKDOS editor yet";
    const auto run = UnprivilegedRun::Prepare();
    if (!run) GTEST_SKIP() << "root cannot become nobody here";
    fs::permissions(run->archive.path(), fs::perms::all);
    const fs::path image = run->archive / "disk.img";
    MkdosDisk().writeTo(image);
    WriteFileBytes(run->cwd / "new.bin", "hello");
    if (::geteuid() == 0) {
        const passwd* nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(::chown(image.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    fs::permissions(image, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const std::string bytes = ReadFileBytes(image);
    const VolcatRun result = RunVolcat(run->cwd.path(), {"--add", "new.bin", image.string()}, run->asUser);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "volcat: " + image.string() + ": cannot be written: Permission denied\n");
    EXPECT_EQ(ReadFileBytes(image), bytes);
    EXPECT_TRUE(Copies(run->archive.path()).empty());
}

// A folder the user may not write takes no copy: the image stays, and the message
// says why a change needs the room and the permission there.
TEST(WritingPermissions, AFolderTheUserMayNotWriteTakesNoCopy) {
    if (!EditorExists(OS_MKDOS)) GTEST_SKIP() << "no MKDOS editor yet";
    const auto run = UnprivilegedRun::Prepare();
    if (!run) GTEST_SKIP() << "root cannot become nobody here";
    const fs::path image = run->archive / "disk.img";
    MkdosDisk().writeTo(image);
    WriteFileBytes(run->cwd / "new.bin", "hello");
    fs::permissions(image, fs::perms::all);
    fs::permissions(run->archive.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                             fs::perms::others_read | fs::perms::others_exec);
    if (::geteuid() != 0) fs::permissions(run->archive.path(), fs::perms::owner_write, fs::perm_options::remove);
    const std::string bytes = ReadFileBytes(image);
    const VolcatRun result = RunVolcat(run->cwd.path(), {"--add", "new.bin", image.string()}, run->asUser);
    fs::permissions(run->archive.path(), fs::perms::owner_all, fs::perm_options::add);
    EXPECT_EQ(result.exitCode, 2);
    EXPECT_EQ(result.err, "volcat: " + image.string() +
                              ": making a copy beside it: Permission denied: the change needs a full copy of the image "
                              "beside it\n");
    EXPECT_EQ(ReadFileBytes(image), bytes);
    EXPECT_TRUE(Copies(run->archive.path()).empty());
}

// An MKDOS length word may state more than its entry's blocks (MKDOS 2.10's
// MONITOR: 0177777 bytes over 16 blocks), so that its data runs on across the
// blocks of the entries after it, which a change may free and reuse. Only its own
// blocks must stay; its data as extraction gives it follows the length word.
TEST(WritingSamples, AFileWhoseLengthRunsPastItsBlocksKeepsOnlyItsBlocks) {
    if (!EditorExists(OS_MKDOS)) GTEST_SKIP() << "no MKDOS editor yet";
    struct Case {
        std::string what;
        std::function<void(const fs::path&)> makeDisk;
        std::string deleted;
        std::string longFile;
    };
    const std::vector<Case> cases = {
        {"built", [](const fs::path& image) {
             // A: 10 blocks from block 20, its length 25 blocks: across the hole at 30
             // and B's blocks from 35.
             std::vector<MicrodosRecord> records = MkdosRecords();
             records[0].lengthLow = 25 * 512;
             DiskBuilder disk = MkdosDisk(records);
             for (std::size_t i = 20 * kDiskBlock; i < 50 * kDiskBlock; ++i) disk.byte(i, static_cast<std::uint8_t>(i * 7 / 5));
             disk.writeTo(image);
         }, "/DIR/B", "disk.img/A"},
        {"MKDOS210.bkd", [](const fs::path& image) {
             if (fs::exists(fs::path(VOLCAT_SAMPLES) / "MKDOS210.bkd"))
                 fs::copy_file(fs::path(VOLCAT_SAMPLES) / "MKDOS210.bkd", image);
         }, "/DOS/PALET.USR", "disk.img/DOS/MONITOR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.makeDisk(dir / "disk.img");
        if (!fs::exists(dir / "disk.img")) {
            std::cout << "no sample " << c.what << "\n";
            continue;
        }
        // One block: it fits the first room freed, inside the long file's run.
        WriteFileBytes(dir / "NEW.BIN", std::string(300, 'n'));
        const auto before = Extracted(dir.path(), "disk.img");
        ASSERT_TRUE(before.contains(c.longFile));
        const VolcatRun deleted = RunVolcat(dir.path(), {"--delete", c.deleted, "disk.img"});
        ASSERT_EQ(deleted.exitCode, 0) << deleted.err;
        const VolcatRun added = RunVolcat(dir.path(), {"--add", "NEW.BIN", "disk.img"});
        ASSERT_EQ(added.exitCode, 0) << added.err;
        ExpectSound(dir.path(), "disk.img");
        auto after = Extracted(dir.path(), "disk.img");
        EXPECT_EQ(after["disk.img/NEW.BIN"], std::string(300, 'n'));
        // The long file's data now holds the new file's bytes where its length runs on.
        EXPECT_EQ(after[c.longFile].size(), before.at(c.longFile).size());
        EXPECT_NE(after[c.longFile].find(std::string(300, 'n')), std::string::npos);
        auto unchanged = before;
        unchanged.erase("disk.img" + c.deleted);
        unchanged.erase(c.longFile);
        after.erase("disk.img/NEW.BIN");
        after.erase(c.longFile);
        EXPECT_TRUE(after == unchanged);
    }
}

// A file added to the real disks lists and extracts, every old file's bytes the
// same; ANDOS330.DSK is refused (its usage checks find problems).
TEST(WritingSamples, AFileAddedKeepsEveryOldFile) {
    const fs::path samples = VOLCAT_SAMPLES;
    const std::vector<std::pair<std::string, OsType>> disks = {
        {"andos_test.dsk", OS_ANDOS}, {"MKDOS210.bkd", OS_MKDOS}, {"rt11v4_1.img", OS_RT11}, {"ANDOS330.DSK", OS_ANDOS},
        {"CSIDOS_330.DSK", OS_CSIDOS3}};
    for (const auto& [name, format] : disks) {
        if (!fs::exists(samples / name)) {
            std::cout << "no sample " << name << "\n";
            continue;
        }
        if (!EditorExists(format)) {
            std::cout << "no editor for " << name << " yet\n";
            continue;
        }
        SCOPED_TRACE(name);
        TempDir dir;
        fs::copy_file(samples / name, dir / "disk.dsk");
        WriteFileBytes(dir / "NEW.BIN", "a file put onto a real disk");
        const auto before = Extracted(dir.path(), "disk.dsk");
        const std::string bytes = ReadFileBytes(dir / "disk.dsk");
        const VolcatRun run = RunVolcat(dir.path(), {"--add", "NEW.BIN", "disk.dsk"});
        if (name == "ANDOS330.DSK") {
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(ReadFileBytes(dir / "disk.dsk"), bytes);
            continue;
        }
        ASSERT_EQ(run.exitCode, 0) << run.err;
        auto after = Extracted(dir.path(), "disk.dsk");
        std::string added;
        for (auto it = after.begin(); it != after.end();) {
            if (it->first.ends_with("NEW.BIN") && !before.contains(it->first)) {
                added = it->second;
                it = after.erase(it);
            } else {
                ++it;
            }
        }
        EXPECT_TRUE(added.starts_with("a file put onto a real disk"));
        EXPECT_EQ(after, before);
    }
}

}  // namespace
}  // namespace volcat::test
