// A change to an image, around an editor: the image is either unchanged or
// completely and verifiably changed. A small fake MKDOS editor stands in for the
// real ones here, on a disk the builders make.

#include "write/ImageChange.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <thread>

#include "output/InterruptCleanup.h"
#include "support/TempDir.h"
#include "support/UsageDisks.h"
#include "support/WriteFaults.h"
#include "write/FakeMkdosEditor.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

struct Fixture {
    TempDir dir;
    fs::path image = dir / "disk.img";
    std::string bytes;
    Fixture() {
        FilledMkdosDisk().writeTo(image);
        bytes = ReadFileBytes(image);
    }
    fs::path Host(const std::string& name, const std::string& content) const {
        WriteFileBytes(dir / name, content);
        return dir / name;
    }
    // Nothing in the folder but what the test put there.
    std::vector<std::string> Copies() const {
        std::vector<std::string> copies;
        for (const auto& entry : fs::directory_iterator(dir.path()))
            if (entry.path().filename().string().find(".volcat-") != std::string::npos)
                copies.push_back(entry.path().filename().string());
        return copies;
    }
};

WriteRequest Adding(std::vector<std::string> hosts) {
    WriteRequest request;
    request.mode = WriteMode::kAdd;
    request.hostFiles = std::move(hosts);
    return request;
}

WriteRequest MakingDirectory(const std::string& path) {
    WriteRequest request;
    request.mode = WriteMode::kMakeDirectory;
    request.pathInImage = path;
    return request;
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line + "\n";
    return all;
}

DiskSnapshot Snapshot(const fs::path& image) {
    std::string why;
    auto snapshot = TakeSnapshot(image.string(), why);
    EXPECT_TRUE(snapshot) << why;
    return snapshot ? *snapshot : DiskSnapshot{};
}

TEST(ImageChange, SeveralFilesAddedInOneChange) {
    Fixture f;
    const fs::path one = f.Host("one.bin", std::string(700, 'x'));
    const fs::path two = f.Host("two.bin", "");
    WriteRequest request = Adding({one.string(), two.string()});
    request.loadAddress = 02000;
    const WriteOutcome outcome = ChangeImage(request, f.image.string(), FakeEditors());
    ASSERT_EQ(outcome.exitCode, 0) << Joined(outcome.messages);
    EXPECT_TRUE(outcome.messages.empty());
    const DiskSnapshot after = Snapshot(f.image);
    ASSERT_TRUE(after.entries.contains(L"/ONE.BIN"));
    EXPECT_EQ(after.entries.at(L"/ONE.BIN").data, std::vector<std::uint8_t>(700, 'x'));
    EXPECT_EQ(after.entries.at(L"/ONE.BIN").item.loadAddress, 02000);
    EXPECT_TRUE(after.entries.contains(L"/TWO.BIN"));
    EXPECT_TRUE(after.entries.contains(L"/A"));
    EXPECT_TRUE(f.Copies().empty());
}

// Whatever the editor does that was not asked, the copy is thrown away and the
// image stays as it was.
TEST(ImageChange, AnEditorThatLiesIsCaught) {
    struct LieCase {
        Lie lie;
        std::string differs;
    };
    const std::vector<LieCase> cases = {
        {Lie::kListedLength, "/NEW.BIN: listed with 5 bytes, not 6"},
        {Lie::kOtherFileData, "/A: data differs"},
        {Lie::kEntryCount, "usage check: "},
        {Lie::kExtraEntry, "/GHOST: listed, but not asked for"},
        {Lie::kWrongPath, "/ELSEWHERE: not listed"},
        {Lie::kGap, "usage check: gap of 1 block before \"NEW.BIN\" at block 50"},
    };
    for (const LieCase& c : cases) {
        Fixture f;
        const fs::path host = f.Host("new.bin", "hello");
        const WriteOutcome outcome = ChangeImage(Adding({host.string()}), f.image.string(), FakeEditors(c.lie));
        EXPECT_EQ(outcome.exitCode, 3) << c.differs;
        ASSERT_EQ(outcome.messages.size(), 1u) << c.differs;
        EXPECT_TRUE(outcome.messages[0].starts_with("volcat: " + f.image.string() + ": verification failed: " + c.differs))
            << outcome.messages[0];
        EXPECT_EQ(ReadFileBytes(f.image), f.bytes) << c.differs;
        EXPECT_TRUE(f.Copies().empty()) << c.differs;
    }
}

// Space no entry owns is never allocated: a disk that has some is changed, and the
// copy keeps it as it was.
TEST(ImageChange, ADiskWithSpaceNoEntryOwnsIsChangedAndKeepsIt) {
    Fixture f;
    // A two blocks shorter: blocks 28 and 29 lie between it and the free area after it.
    std::vector<MicrodosRecord> records = MkdosRecords();
    records[0].blocks = 8;
    MkdosDisk(records, 3, 43).writeTo(f.image);
    const DiskSnapshot before = Snapshot(f.image);
    ASSERT_TRUE(before.usage.problems.empty());
    ASSERT_EQ(before.usage.unowned, std::vector<std::wstring>{L"gap of 2 blocks before \"OLD\" at block 28"});

    const fs::path host = f.Host("new.bin", "hello");
    const WriteOutcome outcome = ChangeImage(Adding({host.string()}), f.image.string(), FakeEditors());
    ASSERT_EQ(outcome.exitCode, 0) << Joined(outcome.messages);
    const DiskSnapshot after = Snapshot(f.image);
    EXPECT_TRUE(after.entries.contains(L"/NEW.BIN"));
    EXPECT_EQ(after.usage.unowned, before.usage.unowned);
    EXPECT_EQ(after.usage.unownedBlocks, 2);
}

TEST(ImageChange, ADamagedCopyIsCaught) {
    Fixture f;
    const fs::path host = f.Host("new.bin", "hello");
    WriteHooks hooks;
    bool damaged = false;
    hooks.afterWrite = [&](WorkingCopy& copy, const DiskSnapshot& before, const ExpectedChange& expected) {
        damaged = DamageAnotherFile(copy, before, expected);
    };
    const WriteOutcome outcome = ChangeImage(Adding({host.string()}), f.image.string(), FakeEditors(), hooks);
    EXPECT_TRUE(damaged);
    EXPECT_EQ(outcome.exitCode, 3);
    EXPECT_TRUE(Joined(outcome.messages)
                    .starts_with("volcat: " + f.image.string() +
                                 ": verification failed: the copy reads back other bytes than were written, from byte "))
        << Joined(outcome.messages);
    EXPECT_EQ(ReadFileBytes(f.image), f.bytes);
    EXPECT_TRUE(f.Copies().empty());
}

TEST(ImageChange, ADryRunPlansAndWritesNothing) {
    Fixture f;
    const auto mtime = fs::last_write_time(f.image);
    WriteRequest request = Adding({f.Host("new.bin", "hello").string()});
    request.dryRun = true;
    const WriteOutcome outcome = ChangeImage(request, f.image.string(), FakeEditors());
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(outcome.plan, std::vector<std::string>{"slot 4: NEW.BIN"});
    EXPECT_EQ(ReadFileBytes(f.image), f.bytes);
    EXPECT_EQ(fs::last_write_time(f.image), mtime);
    EXPECT_TRUE(f.Copies().empty());
}

// Only this image's own leftovers go, whatever else looks like one: a link, a
// folder or another user's file of a copy's name stays, and so does a link's target.
TEST(ImageChange, LeftoverCopiesOfThisImageAreRemoved) {
    Fixture f;
    for (const char* name : {".disk.img.volcat-abcdef", ".disk.img.volcat-abcdefg", ".other.img.volcat-abcdef",
                             ".disk.im.volcat-abcdef", ".disk.img.volcat-ab.def"})
        WriteFileBytes(f.dir / name, "left");
    WriteFileBytes(f.dir / "target.bin", "kept");
    fs::create_symlink(f.dir / "target.bin", f.dir / ".disk.img.volcat-linkab");
    fs::create_directory(f.dir / ".disk.img.volcat-folder");
    WriteFileBytes(f.dir / ".disk.img.volcat-folder" / "inside", "kept");
    const bool root = ::geteuid() == 0;
    if (root) {
        WriteFileBytes(f.dir / ".disk.img.volcat-others", "theirs");
        ASSERT_EQ(::chown((f.dir / ".disk.img.volcat-others").c_str(), 4321, 4321), 0);
    }
    ASSERT_EQ(ChangeImage(MakingDirectory("/NEW"), f.image.string(), FakeEditors()).exitCode, 0);
    EXPECT_FALSE(fs::exists(f.dir / ".disk.img.volcat-abcdef"));
    for (const char* name : {".disk.img.volcat-abcdefg", ".other.img.volcat-abcdef", ".disk.im.volcat-abcdef",
                             ".disk.img.volcat-ab.def", ".disk.img.volcat-folder/inside", "target.bin"})
        EXPECT_TRUE(fs::exists(f.dir / name)) << name;
    EXPECT_TRUE(fs::is_symlink(f.dir / ".disk.img.volcat-linkab"));
    EXPECT_EQ(ReadFileBytes(f.dir / "target.bin"), "kept");
    if (root) {
        EXPECT_EQ(ReadFileBytes(f.dir / ".disk.img.volcat-others"), "theirs");
    }
    EXPECT_TRUE(Snapshot(f.image).entries.at(L"/NEW").directory);
}

TEST(ImageChange, CopyNamesFitTheFileSystem) {
    EXPECT_EQ(CopyNamePrefix("disk.img"), ".disk.img.volcat-");
    const std::string longName(250, 'n');
    const std::string prefix = CopyNamePrefix(longName);
    EXPECT_LE(prefix.size() + 6, 255u);
    EXPECT_NE(prefix, CopyNamePrefix(std::string(249, 'n') + "m"));
    // A long name's copies are still found and removed.
    TempDir dir;
    WriteFileBytes(dir / (prefix + "abcdef"), "left");
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    RemoveLeftoverCopies(folder, longName, ::geteuid());
    ::close(folder);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// Every other name of the image would keep the old disk: refused, dry run or not.
TEST(ImageChange, AnImageWithASecondHardLinkIsRefused) {
    Fixture f;
    fs::create_hard_link(f.image, f.dir / "other.img");
    for (const bool dryRun : {false, true}) {
        WriteRequest request = MakingDirectory("/NEW");
        request.dryRun = dryRun;
        const WriteOutcome outcome = ChangeImage(request, f.image.string(), FakeEditors());
        EXPECT_EQ(outcome.exitCode, 2) << dryRun;
        EXPECT_EQ(Joined(outcome.messages), "volcat: " + f.image.string() +
                                                ": it has 2 hard links: the change would reach one name, the others "
                                                "would keep the old disk\n");
        EXPECT_TRUE(outcome.plan.empty());
        EXPECT_EQ(ReadFileBytes(f.image), f.bytes);
        EXPECT_EQ(fs::hard_link_count(f.image), 2u);
        EXPECT_TRUE(f.Copies().empty());
    }
}

// A --new killed between linking its disk in and removing its copy leaves the
// copy as the disk's second name: the next run removes it and goes on.
TEST(ImageChange, ALeftoverCopyIsNoSecondName) {
    Fixture f;
    fs::create_hard_link(f.image, f.dir / ".disk.img.volcat-abcdef");
    ASSERT_EQ(ChangeImage(MakingDirectory("/NEW"), f.image.string(), FakeEditors()).exitCode, 0);
    EXPECT_TRUE(Snapshot(f.image).entries.contains(L"/NEW"));
    EXPECT_TRUE(f.Copies().empty());
}

std::optional<std::string> Attribute(const fs::path& file, const char* name) {
    std::string value(4096, '\0');
    const ssize_t got = ::getxattr(file.c_str(), name, value.data(), value.size());
    if (got < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(got));
    return value;
}

bool SetAttribute(const fs::path& file, const char* name, const std::string& value) {
    return ::setxattr(file.c_str(), name, value.data(), value.size(), 0) == 0;
}

// A POSIX ACL as the kernel keeps it in system.posix_acl_*: version 2, then each
// entry's tag, permissions and id, in the order of their tags.
std::string PosixAcl(std::initializer_list<std::tuple<std::uint16_t, std::uint16_t, std::uint32_t>> entries) {
    std::string acl;
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) acl += static_cast<char>(value >> (8 * i) & 0xFF);
    };
    put(2, 4);
    for (const auto& [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return acl;
}
constexpr std::uint16_t kOwner = 0x01, kUser = 0x02, kGroup = 0x04, kMask = 0x10, kOthers = 0x20;
constexpr std::uint32_t kNoId = 0xFFFFFFFF;

// The replaced image keeps its extended attributes, its ACL among them.
TEST(ImageChange, ExtendedAttributesStayWithTheImage) {
    Fixture f;
    if (!SetAttribute(f.image, "user.origin", "a real disk"))
        GTEST_SKIP() << "no extended attributes here: " << std::strerror(errno);
    // rw- for the owner, r-- for user 4321 and the group: mode 0640.
    const std::string acl =
        PosixAcl({{kOwner, 6, kNoId}, {kUser, 4, 4321}, {kGroup, 4, kNoId}, {kMask, 4, kNoId}, {kOthers, 0, kNoId}});
    const bool acls = SetAttribute(f.image, "system.posix_acl_access", acl);
    if (!acls) std::cout << "no ACLs here: " << std::strerror(errno) << "\n";
    struct stat before {};
    ASSERT_EQ(::stat(f.image.c_str(), &before), 0);
    ASSERT_EQ(ChangeImage(MakingDirectory("/NEW"), f.image.string(), FakeEditors()).exitCode, 0);
    EXPECT_TRUE(Snapshot(f.image).entries.contains(L"/NEW"));
    EXPECT_EQ(Attribute(f.image, "user.origin"), "a real disk");
    if (acls) {
        EXPECT_EQ(Attribute(f.image, "system.posix_acl_access"), acl);
    }
    struct stat after {};
    ASSERT_EQ(::stat(f.image.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_TRUE(f.Copies().empty());
}

// A folder's default ACL gives a new file an access ACL: the copy drops the one
// the image never had, which would let another user in.
TEST(ImageChange, TheImageGainsNoAttributeFromItsFolder) {
    Fixture f;
    ASSERT_EQ(::chmod(f.image.c_str(), 0600), 0);
    const std::string folderAcl =
        PosixAcl({{kOwner, 6, kNoId}, {kUser, 6, 4321}, {kGroup, 4, kNoId}, {kMask, 6, kNoId}, {kOthers, 0, kNoId}});
    if (!SetAttribute(f.dir.path(), "system.posix_acl_default", folderAcl))
        GTEST_SKIP() << "no ACLs here: " << std::strerror(errno);
    ASSERT_FALSE(Attribute(f.image, "system.posix_acl_access"));
    ASSERT_EQ(ChangeImage(MakingDirectory("/NEW"), f.image.string(), FakeEditors()).exitCode, 0);
    EXPECT_TRUE(Snapshot(f.image).entries.contains(L"/NEW"));
    EXPECT_FALSE(Attribute(f.image, "system.posix_acl_access"));
    EXPECT_EQ(fs::status(f.image).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

// A link is followed: its target changes, keeping its mode (and its owner, where
// this process may give a file to another).
TEST(ImageChange, ALinkedImageChangesItsTargetAndKeepsModeAndOwner) {
    Fixture f;
    fs::create_directory(f.dir / "real");
    const fs::path target = f.dir / "real" / "disk.img";
    fs::rename(f.image, target);
    fs::create_symlink(target, f.image);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(target.c_str(), 4321, 4321), 0);
    }
    ASSERT_EQ(ChangeImage(MakingDirectory("/NEW"), f.image.string(), FakeEditors()).exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(f.image));
    EXPECT_TRUE(Snapshot(target).entries.contains(L"/NEW"));
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(status.st_uid, 4321u);
        EXPECT_EQ(status.st_gid, 4321u);
    }
    for (const auto& entry : fs::directory_iterator(f.dir / "real")) EXPECT_EQ(entry.path().filename(), "disk.img");
}

// A trimmed image: refused, naming --grow; with it, padded to what its header
// states when that is sound, and changed.
TEST(ImageChange, ATrimmedImageGrowsOnlyWhenAsked) {
    Fixture f;
    DiskBuilder trimmed = FilledMkdosDisk();
    trimmed.resize(60 * kDiskBlock);
    trimmed.writeTo(f.image);
    const std::string bytes = ReadFileBytes(f.image);
    WriteRequest request = MakingDirectory("/NEW");
    const WriteOutcome refused = ChangeImage(request, f.image.string(), FakeEditors());
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(Joined(refused.messages).find("--grow pads it with zero blocks to the 100 blocks"), std::string::npos)
        << Joined(refused.messages);
    EXPECT_EQ(ReadFileBytes(f.image), bytes);

    // A dry run checks the padded disk and writes nothing, not even a copy.
    request.grow = true;
    request.dryRun = true;
    const WriteOutcome planned = ChangeImage(request, f.image.string(), FakeEditors());
    EXPECT_EQ(planned.exitCode, 0) << Joined(planned.messages);
    ASSERT_FALSE(planned.plan.empty());
    EXPECT_EQ(planned.plan.front(), "image: 60 -> 100 blocks, padded with zero blocks");
    EXPECT_EQ(ReadFileBytes(f.image), bytes);

    request.dryRun = false;
    const WriteOutcome grown = ChangeImage(request, f.image.string(), FakeEditors());
    ASSERT_EQ(grown.exitCode, 0) << Joined(grown.messages);
    EXPECT_EQ(fs::file_size(f.image), 100 * kDiskBlock);
    // The catalogue changed; the files' blocks did not.
    EXPECT_EQ(ReadFileBytes(f.image).substr(20 * kDiskBlock, 40 * kDiskBlock), bytes.substr(20 * kDiskBlock));
    EXPECT_TRUE(Snapshot(f.image).usage.Sound());
    EXPECT_TRUE(f.Copies().empty());
}

// Padding cannot mend what else is wrong: a trimmed disk whose count is off too.
TEST(ImageChange, APaddedDiskMustBeSound) {
    Fixture f;
    DiskBuilder trimmed = MkdosDisk(MkdosRecords(), 3, 44);
    trimmed.resize(60 * kDiskBlock);
    trimmed.writeTo(f.image);
    const std::string bytes = ReadFileBytes(f.image);
    WriteRequest request = MakingDirectory("/NEW");
    request.grow = true;
    const WriteOutcome outcome = ChangeImage(request, f.image.string(), FakeEditors());
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_EQ(Joined(outcome.messages), "volcat: " + f.image.string() + ": block 0 says 44 blocks used, the catalogue 45\n" +
                                            "volcat: " + f.image.string() +
                                            ": padded to 100 blocks, its usage checks still find problems: not grown\n");
    EXPECT_EQ(ReadFileBytes(f.image), bytes);
    EXPECT_TRUE(f.Copies().empty());
}

// Where a stopped run waits: its copy written and synced but not yet read back,
// or verified and about to replace the image.
enum class StopAt { kCopyWritten, kCopyVerified };

// A run in a child process that stops at a step, until the test has done what it
// came to do there.
class StoppedChange {
public:
    StoppedChange(const WriteRequest& request, const fs::path& image, const fs::path& fifo,
                  StopAt step = StopAt::kCopyVerified)
        : fifo_(fifo) {
        if (::mkfifo(fifo.c_str(), 0600) != 0 && errno != EEXIST) ADD_FAILURE() << std::strerror(errno);
        child_ = ::fork();
        if (child_ == 0) {
            InterruptCleanup::Install();
            WriteHooks hooks;
            if (step == StopAt::kCopyWritten)
                hooks.afterWrite = [fifo](WorkingCopy&, const DiskSnapshot&, const ExpectedChange&) {
                    WaitAtFifo(fifo.string());
                };
            else
                hooks.beforeReplace = [fifo] { WaitAtFifo(fifo.string()); };
            ::_exit(ChangeImage(request, image.string(), FakeEditors(), hooks).exitCode);
        }
        writer_ = OpenStopWhenReached(fifo.string(), child_);
        if (writer_ < 0) {
            ADD_FAILURE() << "the run did not reach its stop";
            child_ = -1;
        }
    }
    bool Reached() const { return writer_ >= 0; }
    // Another child must not keep the stop open.
    void CloseInChild() const { ::close(writer_); }
    ~StoppedChange() {
        if (child_ > 0) Finish();
    }
    void Signal(int number) {
        if (child_ > 0) ::kill(child_, number);
    }
    // Lets the child go on (when it still lives); its wait status.
    int Finish() {
        if (writer_ >= 0) ::close(writer_);
        writer_ = -1;
        int status = 0;
        if (child_ > 0) ::waitpid(child_, &status, 0);
        child_ = -1;
        return status;
    }

private:
    fs::path fifo_;
    pid_t child_ = -1;
    int writer_ = -1;
};

TEST(ImageChange, KilledBeforeTheRenameLeavesTheImageAndTheNextRunRemovesTheCopy) {
    for (const StopAt step : {StopAt::kCopyWritten, StopAt::kCopyVerified}) {
        SCOPED_TRACE(step == StopAt::kCopyWritten ? "killed before the copy is read back" : "killed before the rename");
        Fixture f;
        TempDir fifos;
        {
            StoppedChange stopped(MakingDirectory("/NEW"), f.image, fifos / "stop", step);
            ASSERT_TRUE(stopped.Reached());
            EXPECT_EQ(f.Copies().size(), 1u);
            stopped.Signal(SIGKILL);
            const int status = stopped.Finish();
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        }
        EXPECT_EQ(ReadFileBytes(f.image), f.bytes);
        EXPECT_EQ(f.Copies().size(), 1u);
        ASSERT_EQ(ChangeImage(MakingDirectory("/OTHER"), f.image.string(), FakeEditors()).exitCode, 0);
        EXPECT_TRUE(f.Copies().empty());
        EXPECT_FALSE(Snapshot(f.image).entries.contains(L"/NEW"));
    }
}

TEST(ImageChange, InterruptedBeforeTheRenameRemovesItsCopy) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        Fixture f;
        TempDir fifos;
        StoppedChange stopped(MakingDirectory("/NEW"), f.image, fifos / "stop");
        ASSERT_TRUE(stopped.Reached());
        stopped.Signal(number);
        const int status = stopped.Finish();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + number) << number;
        EXPECT_EQ(ReadFileBytes(f.image), f.bytes) << number;
        EXPECT_TRUE(f.Copies().empty()) << number;
    }
}

// Once the copy has replaced the image (or a new disk is linked in), the change is
// made: an interrupt then ends nothing, and the run finishes with exit 0.
TEST(ImageChange, AnInterruptAfterTheRenameLetsTheRunFinish) {
    for (const bool newDisk : {false, true}) {
        for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
            SCOPED_TRACE((newDisk ? "--new, signal " : "a change, signal ") + std::to_string(number));
            Fixture f;
            const fs::path made = f.dir / "made.img";
            const pid_t child = ::fork();
            if (child == 0) {
                InterruptCleanup::Install();
                WriteHooks hooks;
                hooks.afterReplace = [number] { ::raise(number); };
                WriteRequest request;
                request.mode = WriteMode::kNewDisk;
                request.newFormat = OS_MKDOS;
                request.newBlocks = 800;
                ::_exit(newDisk ? MakeNewImage(request, made.string(), hooks).exitCode
                                : ChangeImage(MakingDirectory("/NEW"), f.image.string(), FakeEditors(), hooks).exitCode);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << (WIFSIGNALED(status) ? "signal " + std::to_string(WTERMSIG(status))
                                        : "exit " + std::to_string(WEXITSTATUS(status)));
            if (newDisk) {
                EXPECT_EQ(Snapshot(made).osType, OS_MKDOS);
                EXPECT_EQ(ReadFileBytes(f.image), f.bytes);
            } else {
                EXPECT_TRUE(Snapshot(f.image).entries.contains(L"/NEW"));
            }
            EXPECT_TRUE(f.Copies().empty());
        }
    }
}

// A second run waits for the first and then changes what the first made.
TEST(ImageChange, TwoRunsAtOnceBothLandOneAfterTheOther) {
    Fixture f;
    TempDir fifos;
    StoppedChange first(MakingDirectory("/FIRST"), f.image, fifos / "stop");
    ASSERT_TRUE(first.Reached());
    const pid_t second = ::fork();
    if (second == 0) {
        first.CloseInChild();
        ::_exit(ChangeImage(MakingDirectory("/SECOND"), f.image.string(), FakeEditors()).exitCode);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int status = 0;
    EXPECT_EQ(::waitpid(second, &status, WNOHANG), 0) << "the second run did not wait";
    const int firstStatus = first.Finish();
    EXPECT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0);
    ASSERT_EQ(::waitpid(second, &status, 0), second);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const DiskSnapshot after = Snapshot(f.image);
    EXPECT_TRUE(after.entries.contains(L"/FIRST"));
    EXPECT_TRUE(after.entries.contains(L"/SECOND"));
    EXPECT_TRUE(f.Copies().empty());
}

// A host disk too full for the copy: the host's reason, the image as it was, no
// copy left. Only where this process may mount a tmpfs.
TEST(ImageChange, AFullHostDiskLeavesTheImage) {
    TempDir dir;
    const fs::path small = dir / "small";
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=80k") != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
    const fs::path image = small / "disk.img";
    FilledMkdosDisk().writeTo(image);
    const std::string bytes = ReadFileBytes(image);
    const WriteOutcome outcome = ChangeImage(MakingDirectory("/NEW"), image.string(), FakeEditors());
    EXPECT_EQ(outcome.exitCode, 2);
    EXPECT_NE(Joined(outcome.messages).find("No space left on device: the change needs a full copy of the image beside it"),
              std::string::npos)
        << Joined(outcome.messages);
    EXPECT_EQ(ReadFileBytes(image), bytes);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(small)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"disk.img"});
    ::umount2(small.c_str(), MNT_DETACH);
}

}  // namespace
}  // namespace volcat::test
