// Extraction by the real binary on damaged and hostile disks, into a DIR that
// already holds things, onto a full disk and under interruption: the run always
// ends, keeps what it could read, names what it could not, writes nothing outside
// DIR and replaces nothing.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <tuple>

#include "e2e/ExtractionSupport.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

std::string Message(const std::string& path, const std::string& what) { return "volcat: " + path + ": " + what + "\n"; }

std::string ShortMessage(const std::string& path, std::uint64_t got, std::uint64_t want, const std::string& reason) {
    return Message(path, std::to_string(got) + " of " + std::to_string(want) + " bytes: " + reason);
}

// Files whose data falls short in each of the ways a disk can be damaged.
class ShortFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // MicroDOS: a file that the image file cuts, one that starts past its end.
        BuiltDisk past(12 * kDiskBlock);
        MicrodosFamilyMark(past.bytes);
        MicrodosCatalog(past.bytes, 2, {{0, 0, L"CUT", 10, 10, 01000, 5000}, {0, 0, L"GONE", 100, 1, 0, 300}});
        past.File("CUT", 10 * kDiskBlock, 5000, 01000).EmptyFile("GONE");
        past.bytes.resize(10 * kDiskBlock + 1000);
        past.files[0].data.resize(1000);
        past.files[1].length = 300;
        Add("past.img", past);

        // ANDOS: chains that loop, reach a free cluster, leave the FAT, end early,
        // and a start cluster outside the data clusters.
        BuiltDisk chains = FatDisk("ANDOS ");
        const std::tuple<const char*, std::vector<std::uint16_t>, std::uint16_t, std::uint32_t> cases[] = {
            {"LOOP", {2, 3}, 2, 5000}, {"FREE", {5}, 0, 3000}, {"OUT", {7}, 1, 3000}, {"ENDS", {9}, 0xFFF, 3000}};
        std::size_t index = 0;
        for (const auto& [name, clusters, lastLink, length] : cases) {
            const std::wstring wideName(name, name + std::strlen(name));
            PutFatEntry(chains.bytes, index++, {wideName, L"", 0, 0, 0, 0, clusters[0], length});
            FatFile(chains, name, clusters, length, 0, std::nullopt, lastLink);
        }
        PutFatEntry(chains.bytes, index, {L"START", L"", 0, 0, 0, 0, 0xFF5, 10});
        chains.EmptyFile("START").files.back().length = 10;
        Add("chains.dsk", chains);

        // ANDOS with no cluster size: a file with data is written empty, an empty one whole.
        BuiltDisk zero = FatDisk("ANDOS ");
        zero.bytes.byte(13, 0);
        PutFatEntry(zero.bytes, 0, {L"DATA", L"", 0, 0, 0, 0, 2, 100});
        PutFatEntry(zero.bytes, 1, {L"NONE", L"", 0, 0, 0, 0, 2, 0});
        zero.EmptyFile("DATA").EmptyFile("NONE").files[0].length = 100;
        Add("zero.dsk", zero);

        // HC-DOS: a number no map byte carries, and clusters that run out.
        BuiltDisk hcdos = HcdosDisk();
        PutHcdosRecord(hcdos.bytes, 2, "NONE", 0, 100);
        PutHcdosRecord(hcdos.bytes, 3, "RUNOUT", 0, 3000);
        hcdos.EmptyFile("NONE").files.back().length = 100;
        HcdosFile(hcdos, "RUNOUT", 3, {4}, 3000);
        Add("hc.dsk", hcdos);

        // RT-11: a file of four blocks of which the image file holds one.
        BuiltDisk rt11(20 * kDiskBlock);
        rt11.rt11 = true;
        Rt11Directory(rt11.bytes, {{"DATA", "TXT", 4, 0}});
        rt11.File("DATA.TXT", 20 * kDiskBlock, 2048);
        rt11.bytes.resize(21 * kDiskBlock);
        rt11.files[0].data.resize(512);
        Add("rt.dsk", rt11);
    }

    void Add(const std::string& name, const BuiltDisk& disk) {
        WriteImage(archive / name, disk.bytes);
        want.Image(name, disk);
    }

    TempDir archive, cwd;
    WantTree want;
};

TEST_F(ShortFiles, KeepWhatWasReadAndAreNamedWithTheReason) {
    const std::string expected =
        Message("chains.dsk/LOOP", "4096 of 5000 bytes: the cluster chain loops") +
        Message("chains.dsk/FREE", "2048 of 3000 bytes: the cluster chain reaches a free cluster") +
        Message("chains.dsk/OUT", "2048 of 3000 bytes: the cluster chain leaves the FAT") +
        Message("chains.dsk/ENDS", "2048 of 3000 bytes: the cluster chain ends") +
        Message("chains.dsk/START", "0 of 10 bytes: the cluster chain leaves the FAT") +
        Message("hc.dsk/NONE", "0 of 100 bytes: no cluster carries the file's number") +
        Message("hc.dsk/RUNOUT", "1024 of 3000 bytes: the file's clusters run out") +
        Message("past.img/CUT", "1000 of 5000 bytes: the image file ends") +
        Message("past.img/GONE", "0 of 300 bytes: the image file ends") +
        Message("rt.dsk/DATA.TXT", "512 of 2048 bytes: the image file ends") +
        Message("zero.dsk/DATA", "0 of 100 bytes: the cluster size is 0");
    for (const bool binHeaders : {false, true}) {
        std::vector<std::string> arguments = {"--extract", "out", archive.path().string()};
        if (binHeaders) arguments.insert(arguments.begin(), "--bin");
        const VolcatRun run = RunVolcat(cwd.path(), arguments);
        EXPECT_EQ(run.exitCode, 3);
        // The counts leave the header out; the header's length is the catalogue's.
        EXPECT_EQ(run.err, expected);
        ExpectTree(cwd / "out", want, binHeaders);
        fs::remove_all(cwd / "out");
    }
}

// A catalogue that lists one large file under forty walks of one directory: what
// an image gives back stops at four times its length plus 1 MiB.
TEST(ExtractionBudget, EndsTheImageAndEveryLaterFileWithALength) {
    TempDir archive, cwd;
    constexpr int kWalks = 40;
    constexpr std::uint32_t kBig = 65536;  // 128 blocks
    BuiltDisk disk(20 * kDiskBlock);
    MkdosMarks(disk.bytes);
    std::vector<MicrodosRecord> records(kWalks, MarkedDirectory(1, 0, L"D"));
    records.push_back({0, 1, L"BIG", 20, 128, 0, 0});
    records.push_back({0, 1, L"NIL", 19, 1, 0, 0});
    records.push_back({0, 1, L"TINY", 19, 1, 0, 1});
    MicrodosCatalog(disk.bytes, static_cast<std::uint16_t>(records.size()), records);
    const std::string big = FreshContent(kBig);
    const std::string tiny = FreshContent(1);
    disk.bytes.text(20 * kDiskBlock, big).text(19 * kDiskBlock, tiny);
    WriteImage(archive / "budget.img", disk.bytes);
    // The next image has a budget of its own.
    const BuiltDisk next = OneFileDisk();
    WriteImage(archive / "next.img", next.bytes);

    WantTree want;
    want.Image("next.img", next);
    want.folders.insert("budget.img");
    std::string messages;
    const std::uint64_t budget = 4 * disk.bytes.size() + (1 << 20);
    std::uint64_t left = budget;
    std::uint64_t bytesWritten = 0;
    bool spent = false;
    for (int walk = 1; walk <= kWalks; ++walk) {
        const std::string folder = "budget.img/D" + (walk == 1 ? std::string() : "~" + std::to_string(walk));
        want.folders.insert(folder);
        want.files.push_back({folder + "/NIL", "", 0, 0, true, std::nullopt});
        for (const auto& [name, data] : {std::pair{"/BIG", &big}, {"/TINY", &tiny}}) {
            if (spent) {
                messages += Message(folder + name, "skipped: the image's extraction budget is spent");
                continue;
            }
            const std::uint64_t written = std::min<std::uint64_t>(left, data->size());
            want.files.push_back(
                {folder + name, data->substr(0, written), 0, static_cast<std::uint32_t>(data->size()), true, std::nullopt});
            // A file with data costs a 512-byte block at the least.
            left -= std::min<std::uint64_t>(left, std::max<std::uint64_t>(written, 512));
            bytesWritten += written;
            if (written < data->size()) {
                spent = true;
                messages += ShortMessage(folder + name, written, data->size(), "the image's extraction budget is spent");
            }
        }
    }
    ASSERT_TRUE(spent);

    const VolcatRun run = RunVolcat(cwd.path(), {"--extract", "out", archive.path().string()});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, messages);
    ExpectTree(cwd / "out", want);
    std::uintmax_t written = 0;
    for (const auto& [path, entry] : ReadHostTree(cwd / "out" / "budget.img")) written += entry.bytes.size();
    EXPECT_EQ(written, bytesWritten);
    EXPECT_LE(written, budget);
}

// The hostile catalogues of the listing, with extraction on: 2,000 logical disks
// that each hold the disk again, an entry count of 65535 in a small file, and an
// RT-11 directory segment that names itself as the next.
TEST(ExtractionOfHostileCatalogues, EndsAndWritesWhatTheListShows) {
    TempDir archive, cwd;
    WantTree want;

    constexpr std::size_t kDisks = 2000;
    BuiltDisk self(100 * kDiskBlock);
    MkdosMarks(self.bytes);
    std::vector<MicrodosRecord> records = {{0, 0, L"F", 100, 1, 0, 10}};
    records.insert(records.end(), kDisks, MicrodosRecord{2, 0, L"SELF", 0, 100, 0, 0});
    MicrodosCatalog(self.bytes, kDisks, records);
    const std::string f = FreshContent(10);
    self.bytes.text(100 * kDiskBlock, f);
    WriteImage(archive / "self.img", self.bytes);
    // The nesting limit allows 31 levels: the image's root and 30 logical disks.
    std::string folder = "self.img";
    for (int level = 1; level <= 31; ++level) {
        want.folders.insert(folder);
        want.files.push_back({folder + "/F", f, 0, 10, true, std::nullopt});
        folder += "/SELF";
    }

    BuiltDisk count(8 * kDiskBlock);
    MicrodosFamilyMark(count.bytes);
    MicrodosCatalog(count.bytes, 65535, {{0, 0, L"A", 5, 1, 0, 1}, {0, 0, L"B", 6, 1, 0, 2}, {0, 0, L"C", 7, 1, 0, 3}});
    count.File("A", 5 * kDiskBlock, 1).File("B", 6 * kDiskBlock, 2).File("C", 7 * kDiskBlock, 3);
    WriteImage(archive / "count.img", count.bytes);
    want.Image("count.img", count);

    BuiltDisk loop(24 * kDiskBlock);
    loop.rt11 = true;
    Rt11Directory(loop.bytes, {{"GAME", "SAV", 3, 0}, {"TEXT", "TXT", 1, 0}});
    loop.bytes.word(kRt11Segment + 2, 1);
    loop.File("GAME.SAV", 20 * kDiskBlock, 3 * 512).File("TEXT.TXT", 23 * kDiskBlock, 512);
    WriteImage(archive / "loop.dsk", loop.bytes);
    want.Image("loop.dsk", loop);

    const VolcatRun run = RunVolcat(cwd.path(), {"--extract", "out", archive.path().string()});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    ExpectTree(cwd / "out", want);
}

// An MKDOS disk with two root files and a directory holding one.
BuiltDisk TwoFilesAndADirectory() {
    BuiltDisk disk(16 * kDiskBlock);
    MkdosMarks(disk.bytes);
    MicrodosCatalog(disk.bytes, 4,
                    {{0, 0, L"HELLO", 10, 1, 0, 100},
                     {0, 0, L"OTHER", 11, 1, 0, 200},
                     MarkedDirectory(1, 0, L"SUB"),
                     {0, 1, L"INNER", 12, 1, 0, 300}});
    return disk.File("HELLO", 10 * kDiskBlock, 100)
        .File("OTHER", 11 * kDiskBlock, 200)
        .File("SUB/INNER", 12 * kDiskBlock, 300)
        .Folder("SUB");
}

// What DIR already holds stays as it is: a file of a name, a link of a name, a
// file where a folder would go, and links where an image's folder and a scanned
// folder would go, pointing outside DIR.
TEST(ExtractionSafety, NothingInDirIsReplacedAndNoLinkIsFollowed) {
    TempDir archive, cwd, outside;
    WriteImage(archive / "game.img", TwoFilesAndADirectory().bytes);
    WriteImage(archive / "linked.img", OneFileDisk().bytes);
    fs::create_directories(archive / "sub");
    WriteImage(archive / "sub" / "deep.img", OneFileDisk().bytes);

    WriteFileBytes(outside / "target", "outside");
    const fs::path out = cwd / "out";
    fs::create_directories(out / "game.img");
    WriteFileBytes(out / "game.img" / "HELLO", "old");
    fs::create_symlink(outside / "target", out / "game.img" / "OTHER");
    WriteFileBytes(out / "game.img" / "SUB", "not a folder");
    fs::create_directory_symlink(outside.path(), out / "linked.img");
    fs::create_directory_symlink(outside.path(), out / "sub");
    const HostTree before = ReadHostTree(out);
    const HostTree outsideBefore = ReadHostTree(outside.path());

    const VolcatRun run = RunVolcat(cwd.path(), {"-r", "--extract", "out", archive.path().string()});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, Message("game.img/HELLO", "skipped: a file of that name exists") +
                           Message("game.img/OTHER", "skipped: a file of that name exists") +
                           Message("game.img/SUB/INNER", "skipped: game.img/SUB exists and is not a folder") +
                           Message("linked.img/ONE", "skipped: linked.img exists and is not a folder") +
                           Message("sub/deep.img/ONE", "skipped: sub exists and is not a folder"));
    EXPECT_EQ(ReadHostTree(out), before);
    EXPECT_EQ(ReadHostTree(outside.path()), outsideBefore);
}

TEST(ExtractionSafety, ASecondRunIntoTheSameDirChangesNothing) {
    TempDir archive, cwd;
    const BuiltDisk disk = TwoFilesAndADirectory();
    WriteImage(archive / "game.img", disk.bytes);
    WriteImage(archive / "micro.dsk", MicrodosDisk().bytes);
    ASSERT_EQ(RunVolcat(cwd.path(), {"--extract", "out", archive.path().string()}).exitCode, 0);
    const HostTree first = ReadHostTree(cwd / "out");

    const VolcatRun second = RunVolcat(cwd.path(), {"--extract", "out", archive.path().string()});
    EXPECT_EQ(second.exitCode, 3);
    const std::string skipped = "skipped: a file of that name exists";
    EXPECT_EQ(second.err, Message("game.img/HELLO", skipped) + Message("game.img/OTHER", skipped) +
                              Message("game.img/SUB/INNER", skipped) + Message("micro.dsk/GAME.BIN", skipped) +
                              Message("micro.dsk/LOOSE", skipped) + Message("micro.dsk/EMPTY", skipped));
    EXPECT_EQ(ReadHostTree(cwd / "out"), first);
}

TEST(ExtractionExitCode, AnOutputThatCannotBeWrittenWinsOverASkippedFile) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    TempDir archive, cwd;
    BuiltDisk cut = OneFileDisk();
    cut.bytes.resize(10 * kDiskBlock + 40);
    WriteImage(archive / "cut.img", cut.bytes);
    const VolcatRun run = RunVolcat(cwd.path(), {"-t", "/dev/full", "--extract", "out", archive.path().string()});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.err, Message("cut.img/ONE", "40 of 100 bytes: the image file ends") +
                           "volcat: writing /dev/full failed: No space left on device\n");
}

// A disk of three files with a large one between two small ones, beside an image
// that comes after it: the large file is the one a small host disk cannot take.
struct FullDiskCase {
    BuiltDisk disk{20 * kDiskBlock};
    BuiltDisk later = OneFileDisk();
    WantTree all;
    TempDir archive;

    FullDiskCase() {
        MkdosMarks(disk.bytes);
        MicrodosCatalog(disk.bytes, 3,
                        {{0, 0, L"FIRST", 18, 1, 0, 100}, {0, 0, L"BIG", 20, 256, 0, 0}, {0, 0, L"LAST", 19, 1, 0, 100}});
        disk.File("FIRST", 18 * kDiskBlock, 100).File("BIG", 20 * kDiskBlock, 2 * 65536).File("LAST", 19 * kDiskBlock, 100);
        WriteImage(archive / "full.img", disk.bytes);
        WriteImage(archive / "later.img", later.bytes);
        all.Image("full.img", disk).Image("later.img", later);
    }
    std::vector<std::string> Arguments() const { return {"--extract", "out", archive.path().string()}; }
    // The whole tree, once a second run has written into full.img's folder what
    // the first left out: the folder was not made then, so it keeps that time.
    WantTree Repaired() const {
        WantTree repaired = all;
        repaired.folders.erase("full.img");
        repaired.scannedFolders.insert("full.img");
        return repaired;
    }
};

// The host refuses to let a file grow past 64 KiB (RLIMIT_FSIZE, which root meets
// as anyone does): that file is not given its name, and the run goes on. A second
// run without the limit writes it.
TEST(ExtractionFullDisk, AFileTheHostRefusesIsNotLinkedAndTheRunGoesOn) {
    FullDiskCase full;
    TempDir cwd;
    constexpr rlim_t kLimit = 65536;
    const VolcatRun run = RunVolcat(cwd.path(), full.Arguments(), [] {
        const struct rlimit limit = {kLimit, kLimit};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
    });
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, Message("full.img/BIG", "skipped: File too large"));
    WantTree first = full.all;
    std::erase_if(first.files, [](const WantFile& file) { return file.path == "full.img/BIG"; });
    ExpectTree(cwd / "out", first);
    EXPECT_TRUE(fs::is_regular_file(cwd / "Files.lst"));

    const VolcatRun second = RunVolcat(cwd.path(), full.Arguments());
    EXPECT_EQ(second.exitCode, 3);
    const std::string exists = "skipped: a file of that name exists";
    EXPECT_EQ(second.err, Message("full.img/FIRST", exists) + Message("full.img/LAST", exists) +
                              Message("later.img/ONE", exists));
    ExpectTree(cwd / "out", full.Repaired());
}

// A tmpfs of a given size mounted on a folder for as long as this lives. Only
// where this process may mount (root, outside a sandbox that refuses it).
class SmallDisk {
public:
    SmallDisk(const fs::path& folder, const std::string& size) : folder_(folder) {
        fs::create_directories(folder);
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }
    bool Grow(const std::string& size) {
        return ::mount("tmpfs", folder_.c_str(), "tmpfs", MS_REMOUNT, ("size=" + size).c_str()) == 0;
    }

private:
    fs::path folder_;
    bool mounted_ = false;
};

// A really full disk: the file that did not fit is not given its name, nothing
// more is tried, the lists are finished as without --extract, and a second run
// after room was made writes everything that was left out.
TEST(ExtractionFullDisk, StopsOnceAndASecondRunWithRoomFinishes) {
    FullDiskCase full;
    TempDir cwd, plain;
    SmallDisk out(cwd / "out", "64k");
    if (!out.Mounted()) GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
    const VolcatRun run = RunVolcat(cwd.path(), full.Arguments());
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, Message("full.img/BIG", "skipped: No space left on device") +
                           "volcat: extraction stopped: No space left on device\n");
    WantTree first;
    first.folders = {"full.img"};
    first.files = {full.all.files[0]};
    ExpectTree(cwd / "out", first);
    ASSERT_EQ(RunVolcat(plain.path(), {full.archive.path().string()}).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"), ReadFileBytes(plain / "Files.lst"));
    EXPECT_EQ(ReadFileBytes(cwd / "Files.txt"), ReadFileBytes(plain / "Files.txt"));

    ASSERT_TRUE(out.Grow("1m"));
    const VolcatRun second = RunVolcat(cwd.path(), full.Arguments());
    EXPECT_EQ(second.exitCode, 3);
    EXPECT_EQ(second.err, Message("full.img/FIRST", "skipped: a file of that name exists"));
    ExpectTree(cwd / "out", full.Repaired());
}

// Runs the child as an ordinary user, so that permission bits hold for it: root
// passes them by, so it becomes nobody.
void AsOrdinaryUser() {
    if (::geteuid() != 0) return;
    constexpr id_t kNobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(126);
}

// Where the host refuses to make something, the reason is the refusal's; a DIR
// that takes nothing is named once and nothing more is tried, while the lists are
// written as ever.
TEST(ExtractionRefused, TheReasonIsTheRefusalAndADirThatTakesNothingStops) {
    TempDir archive, plain;
    const BuiltDisk game = TwoFilesAndADirectory();
    const BuiltDisk micro = MicrodosDisk();
    WriteImage(archive / "game.img", game.bytes);
    WriteImage(archive / "micro.dsk", micro.bytes);
    ASSERT_EQ(RunVolcat(plain.path(), {archive.path().string()}).exitCode, 0);
    const std::string denied = "skipped: Permission denied";
    struct Case {
        std::string readOnly;  // a folder made before the run that nobody may write
        std::string err;
        bool microWritten;
    };
    const Case cases[] = {
        {"out", "volcat: cannot extract into out: Permission denied\n", false},
        {"out/game.img",
         Message("game.img/HELLO", denied) + Message("game.img/OTHER", denied) + Message("game.img/SUB/INNER", denied),
         true},
    };
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(archive.path(), readOnly | fs::perms::owner_write);
    for (const Case& refused : cases) {
        TempDir cwd;
        fs::permissions(cwd.path(), fs::perms::all);
        if (RunVolcat(cwd.path(), {"--version"}, AsOrdinaryUser).exitCode != 0)
            GTEST_SKIP() << "volcat cannot be run as an ordinary user here";
        fs::create_directories(cwd / refused.readOnly);
        fs::permissions(cwd / "out", fs::perms::all);
        fs::permissions(cwd / refused.readOnly, readOnly);

        const VolcatRun run = RunVolcat(cwd.path(), {"--extract", "out", archive.path().string()}, AsOrdinaryUser);
        EXPECT_EQ(run.exitCode, 3) << refused.readOnly;
        EXPECT_EQ(run.err, refused.err);
        EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"), ReadFileBytes(plain / "Files.lst")) << refused.readOnly;
        WantTree want;
        if (refused.microWritten) want.Image("micro.dsk", micro).scannedFolders = {"game.img"};
        ExpectTree(cwd / "out", want);
    }
}

bool IsTemporaryName(const std::string& name) { return name.starts_with(".volcat-") && name.ends_with(".tmp"); }

// Whether the process has ended, leaving it to be waited for.
bool HasEnded(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
}

// Stops the run as soon as a temporary file is made, or once it is being written,
// and interrupts it then: the files are 32 MiB each, read from a sparse image.
TEST(ExtractionInterrupted, LeavesNoTemporaryAndNoHalfWrittenFile) {
    constexpr std::uint32_t kLength = 0xFF80 << 9;  // the most blocks a length counts
    const std::pair<int, std::uint32_t> cases[] = {
        {SIGINT, IN_CREATE}, {SIGINT, IN_MODIFY}, {SIGTERM, IN_MODIFY}, {SIGHUP, IN_CREATE}};
    for (const auto& [signalNumber, moment] : cases) {
        TempDir archive, cwd;
        DiskBuilder disk(20 * kDiskBlock);
        MkdosMarks(disk);
        MicrodosCatalog(disk, 6, std::vector<MicrodosRecord>(6, {0, 0, L"BIG", 20, 0xFF80, 0, 0}));
        disk.writeTo(archive / "big.img");
        fs::resize_file(archive / "big.img", 20 * kDiskBlock + kLength);
        const fs::path folder = cwd / "out" / "big.img";
        fs::create_directories(folder);
        const int watch = ::inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, folder.c_str(), moment), 0);

        VolcatProcess process(cwd.path(), {"--extract", "out", (archive / "big.img").string()});
        bool interrupted = false;
        bool ended = false;
        while (!interrupted && !ended && !HasEnded(process.Pid())) {
            pollfd ready{watch, POLLIN, 0};
            if (::poll(&ready, 1, 100) <= 0) continue;
            alignas(inotify_event) char events[4096];
            const ssize_t size = ::read(watch, events, sizeof events);
            for (ssize_t at = 0; at < size && !interrupted && !ended;) {
                const auto* event = reinterpret_cast<const inotify_event*>(events + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->len == 0 || !IsTemporaryName(event->name)) continue;
                ::kill(process.Pid(), SIGSTOP);
                int status = 0;
                if (::waitpid(process.Pid(), &status, WUNTRACED) != process.Pid() || !WIFSTOPPED(status)) {
                    ended = true;  // it ended before it could be stopped
                    break;
                }
                // Still being written while the run stands still: interrupt it now.
                interrupted = fs::exists(folder / event->name);
                if (interrupted) ::kill(process.Pid(), signalNumber);
                ::kill(process.Pid(), SIGCONT);
            }
        }
        ::close(watch);
        const VolcatRun run = process.Finish();
        ASSERT_TRUE(interrupted) << "no file was caught being written, signal " << signalNumber;
        EXPECT_EQ(run.exitCode, 128 + signalNumber);
        for (const auto& [path, entry] : ReadHostTree(folder)) {
            EXPECT_FALSE(IsTemporaryName(path)) << path << ", signal " << signalNumber;
            EXPECT_EQ(entry.bytes.size(), kLength) << path << ", signal " << signalNumber;
        }
        // The lists were never put in place, and their temporary files are gone too.
        for (const fs::directory_entry& entry : fs::directory_iterator(cwd.path()))
            EXPECT_EQ(entry.path().filename(), "out") << signalNumber;
    }
}

}  // namespace
}  // namespace volcat::test
