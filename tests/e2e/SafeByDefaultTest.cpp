// No run destroys data, hangs on links or lets a host name forge a line.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "e2e/E2eSupport.h"
#include "support/BlockZero.h"
#include "support/MicrodosCatalog.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// Known contents of an earlier run's lists, compared byte for byte to prove that a refused or
// failed run left them alone.
const std::string kOldList = "old list\r\n";
const std::string kOldText = "old text\r\n";

// A MicroDOS disk holding one file.
DiskBuilder OneFileDisk(const std::wstring& name) {
    DiskBuilder disk(4096);
    MicrodosFamilyMark(disk);
    MicrodosCatalog(disk, 1, {{0, 0, name, 20, 1, 01000, 10}});
    return disk;
}

// Counts overlapping matches, since each search restarts one byte past the last hit: "aa" occurs
// twice in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
    return count;
}

TEST(SafeOutputs, ListsNeverOverwriteAnImageOrArchive) {
    // Mixed case such as GAME.DSK and disk.Img, and double extensions such as .tar.gz, must all be
    // recognised as images or archives.
    for (const std::string name : {"game.bkd", "GAME.DSK", "disk.Img", "hd.hdi", "arc.zip", "a.7z", "a.rar", "a.tar",
                                   "a.tar.gz", "a.tgz", "a.bz2", "a.xz", "a.zst"}) {
        for (const std::string option : {"-l", "-t"}) {
            TempDir cwd;
            const std::string image = "image bytes";
            WriteFileBytes(cwd / name, image);
            const VolcatRun run = RunVolcat(cwd.path(), {option, name, cwd.path().string()});
            EXPECT_EQ(run.exitCode, 2) << name;
            EXPECT_EQ(run.err, "volcat: refusing to overwrite " + name + "\n");
            EXPECT_EQ(ReadFileBytes(cwd / name), image);
            // The folder still holds only the existing file, so no list and no temporary file was
            // created beside it.
            EXPECT_EQ(std::distance(fs::directory_iterator(cwd.path()), fs::directory_iterator()), 1) << name;
        }
    }
}

TEST(SafeOutputs, ALinkToAnImageIsRefusedAndANewNameWithAnImageExtensionIsWritten) {
    TempDir cwd;
    WriteFileBytes(cwd / "game.bkd", "image");
    // list.out is a link whose target is an image, so writing through the link would overwrite
    // that image; the run refuses it.
    fs::create_symlink("game.bkd", cwd / "list.out");
    EXPECT_EQ(RunVolcat(cwd.path(), {"-l", "list.out", cwd.path().string()}).exitCode, 2);
    EXPECT_EQ(ReadFileBytes(cwd / "game.bkd"), "image");
    // Only an existing image is protected: a new name is an ordinary list.
    fs::create_directories(cwd / "empty");
    // new.img and new.zip do not exist yet, so nothing is overwritten and both are written as
    // ordinary lists.
    EXPECT_EQ(RunVolcat(cwd.path(), {"-l", "new.img", "-t", "new.zip", (cwd / "empty").string()}).exitCode, 0);
    EXPECT_TRUE(fs::exists(cwd / "new.img"));
    EXPECT_TRUE(fs::exists(cwd / "new.zip"));
}

TEST(SafeOutputs, TheTwoListsNeverShareAFile) {
    TempDir cwd;
    WriteFileBytes(cwd / "old.out", kOldList);
    fs::create_hard_link(cwd / "old.out", cwd / "hard.out");
    fs::create_symlink("old.out", cwd / "soft.out");
    // Each pair names one file in a different way: the same spelling; -t against the default full
    // list Files.lst; ./x.out against x.out; a hard link to the same file; a symbolic link to it.
    const std::vector<std::vector<std::string>> refused = {
        {"-l", "same.out", "-t", "same.out"},
        {"-t", "Files.lst"},
        {"-l", "./x.out", "-t", "x.out"},
        {"-l", "old.out", "-t", "hard.out"},
        {"-l", "soft.out", "-t", "old.out"},
    };
    for (std::vector<std::string> arguments : refused) {
        arguments.push_back(cwd.path().string());
        const VolcatRun run = RunVolcat(cwd.path(), arguments);
        EXPECT_EQ(run.exitCode, 2) << arguments[1];
        EXPECT_NE(run.err.find("the full list and the short list name the same file"), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadFileBytes(cwd / "old.out"), kOldList);
    EXPECT_FALSE(fs::exists(cwd / "same.out"));
    EXPECT_FALSE(fs::exists(cwd / "Files.lst"));
    // /dev/null is accepted for both lists even though both names are the same file.
    EXPECT_EQ(RunVolcat(cwd.path(), {"-l", "/dev/null", "-t", "/dev/null", cwd.path().string()}).exitCode, 0);
}

TEST(SafeOutputs, AFailingRunLeavesTheOldListsAsTheyWere) {
    TempDir cwd;
    WriteFileBytes(cwd / "Files.lst", kOldList);
    WriteFileBytes(cwd / "Files.txt", kOldText);
    fs::create_directories(cwd / "folder");
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"-t", "folder"}, {"-l", "folder"}, {"-t", "missing/x"}, {"-t", "/dev/full"}}) {
        const VolcatRun run = RunVolcat(cwd.path(), {arguments[0], arguments[1], cwd.path().string()});
        EXPECT_EQ(run.exitCode, 2) << arguments[1];
        EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"), kOldList) << arguments[1];
        EXPECT_EQ(ReadFileBytes(cwd / "Files.txt"), kOldText) << arguments[1];
    }
    // The write failure names the system's reason.
    EXPECT_NE(RunVolcat(cwd.path(), {"-t", "/dev/full", cwd.path().string()}).err.find(
                  "volcat: writing /dev/full failed: No space left on device"),
              std::string::npos);
    // Files.lst, Files.txt and folder make 3 entries; a fourth would be a temporary list left
    // behind by a failed run.
    EXPECT_EQ(std::distance(fs::directory_iterator(cwd.path()), fs::directory_iterator()), 3);  // no temporary file
}

// The full list is first written under a hidden name beginning ".Files.lst." in the same folder;
// this reports whether such a file exists now.
bool TemporaryListExists(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".Files.lst.")) return true;
    return false;
}

// The full list's temporary file appears once the run has made it (ten seconds at most).
bool WaitForTemporaryList(const fs::path& folder) {
    // Polls every 10 ms up to 1000 times, about ten seconds in all, then checks one last time.
    for (int wait = 0; wait < 1000 && !TemporaryListExists(folder); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return TemporaryListExists(folder);
}

// The run is stopped while it waits to open a FIFO named as the short list: the
// full list is being written under its temporary name by then.
TEST(SafeOutputs, AnInterruptedRunRemovesItsTemporaryFiles) {
    for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir cwd;
        WriteFileBytes(cwd / "Files.lst", kOldList);
        ASSERT_EQ(::mkfifo((cwd / "fifo").c_str(), 0600), 0);
        // The child opens the FIFO for writing, which blocks because no reader ever opens it; that
        // leaves the run stuck at a known point with its temporary full list on disk.
        const pid_t child = ::fork();
        if (child == 0) {
            // The exit codes 126 and 127 mark a failed chdir or exec, so they cannot be mistaken
            // for the run's own signal status.
            if (::chdir(cwd.path().c_str()) != 0) ::_exit(126);
            // stdout and stderr go to /dev/null so the child's output does not mix with the test
            // log.
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(VOLCAT_BINARY, VOLCAT_BINARY, "-t", "fifo", cwd.path().c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ASSERT_TRUE(WaitForTemporaryList(cwd.path()));
        ::kill(child, signalNumber);
        int status = 0;
        ::waitpid(child, &status, 0);
        // The run catches the signal, removes its temporary file and exits normally with 128 plus
        // the signal number (SIGTERM 15 gives 143) rather than dying by the signal.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 128 + signalNumber);
        EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"), kOldList);
        EXPECT_FALSE(TemporaryListExists(cwd.path()));
    }
}

// Started with SIGHUP ignored (nohup), the run lives on through a hangup.
TEST(SafeOutputs, ASignalIgnoredAtTheStartStaysIgnored) {
    TempDir cwd;
    ASSERT_EQ(::mkfifo((cwd / "fifo").c_str(), 0600), 0);
    // The lambda sets SIGHUP to ignored in the process before the binary starts, in the way nohup
    // does.
    VolcatProcess run(cwd.path(), {"-t", "fifo", cwd.path().string()}, [] { ::signal(SIGHUP, SIG_IGN); });
    ASSERT_TRUE(WaitForTemporaryList(cwd.path()));
    ::kill(run.Pid(), SIGHUP);
    // The short list's reader comes: the run goes on and ends as usual.
    const int reader = ::open((cwd / "fifo").c_str(), O_RDONLY);
    const VolcatRun finished = run.Finish();
    ::close(reader);
    EXPECT_EQ(finished.exitCode, 0);
    EXPECT_TRUE(fs::exists(cwd / "Files.lst"));
}

TEST(SafeOutputs, ANewListHasThePlainModeAndALinkedListKeepsItsLink) {
    TempDir cwd, archive;
    // With umask 022, a file created with mode 0666 gets 0644; the old mask is restored straight
    // after the run.
    const mode_t mask = ::umask(022);
    RunVolcat(cwd.path(), {archive.path().string()});
    ::umask(mask);
    EXPECT_EQ(fs::status(cwd / "Files.lst").permissions(), static_cast<fs::perms>(0644));

    fs::create_directories(cwd / "lists");
    WriteFileBytes(cwd / "lists" / "real.lst", kOldList);
    fs::permissions(cwd / "lists" / "real.lst", static_cast<fs::perms>(0640));
    fs::create_symlink("lists/real.lst", cwd / "link.lst");
    EXPECT_EQ(RunVolcat(cwd.path(), {"-l", "link.lst", archive.path().string()}).exitCode, 0);
    EXPECT_TRUE(fs::is_symlink(cwd / "link.lst"));
    // The list is written through the link into real.lst, and the link itself stays a link.
    EXPECT_EQ(ReadFileBytes(cwd / "lists" / "real.lst"), Expected(archive.path().string() + "\n\n\n"));
    // The target keeps its 0640 mode instead of taking the mode a new file would get.
    EXPECT_EQ(fs::status(cwd / "lists" / "real.lst").permissions(), static_cast<fs::perms>(0640));
}

// 20 levels, each folder holding two links to the next: a million paths, 21 folders.
TEST(FolderLinks, AFanOutOfLinksListsEachFolderOnce) {
    TempDir archive, cwd;
    // Built from the deepest level up, so each level's links point at a folder that already
    // exists.
    for (int level = 20; level >= 1; --level) {
        const fs::path folder = archive / ("f" + std::to_string(level));
        fs::create_directories(folder);
        OneFileDisk(L"F" + std::to_wstring(level)).writeTo(folder / "disk.img");
        if (level < 20) {
            fs::create_directory_symlink("../f" + std::to_string(level + 1), folder / "a");
            fs::create_directory_symlink("../f" + std::to_string(level + 1), folder / "b");
        }
    }
    // "start" sits at the archive root, but the run begins at f1, so this link is never followed.
    fs::create_directory_symlink("f1", archive / "start");
    // Following every link would mean 2^20 − 1 paths; the run must remember which folders it has
    // already listed to finish at all.
    const VolcatRun run = RunVolcat(cwd.path(), {"-r", (archive / "f1").string()});
    EXPECT_EQ(run.exitCode, 0);
    const std::string text = ReadFileBytes(cwd / "Files.txt");
    // Each of the 20 disk images is listed once, however many paths lead to it.
    EXPECT_EQ(Count(text, "[+]disk.img/"), 20u);
    for (int level = 1; level <= 20; ++level) EXPECT_EQ(Count(text, "\t" + std::to_string(level) + "\r\n"), 0u);
    // Each folder is shown by the first path that reached it: f1, f1/a, f1/a/a, ...
    EXPECT_NE(text.find((archive / "f1" / "a" / "a").string() + "\r\n"), std::string::npos);
    // f2 was first reached through f1/a, so the path through f1/b is never shown.
    EXPECT_EQ(text.find((archive / "f1" / "b").string() + "\r\n"), std::string::npos);
}

// A link to a folder outside the tree that links back (as a link to "/" would).
TEST(FolderLinks, ALinkOutOfTheTreeThatLinksBackEnds) {
    TempDir archive, outside, cwd;
    // archive/out leads to outside, outside/back leads to archive, and outside/self leads to
    // outside itself.
    fs::create_directory_symlink(outside.path(), archive / "out");
    fs::create_directory_symlink(archive.path(), outside / "back");
    fs::create_directory_symlink(outside.path(), outside / "self");
    const VolcatRun run = RunVolcat(cwd.path(), {"-r", archive.path().string()});
    EXPECT_EQ(run.exitCode, 0);
    const std::string a = archive.path().string();
    // Only archive and archive/out are listed; following back or self would only reach folders
    // already seen.
    EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"), Expected(a + "\n\n\n" + a + "/out\n\n\n"));
}

TEST(HostNames, ALineFeedOrEscapeInANameCannotForgeALine) {
    TempDir archive, cwd;
    const std::string folder = (archive / "x\x1B]0;title\x07\x1B[31m").string();
    fs::create_directories(folder);
    // The image name holds line feeds, a separator line of 73 dashes and a fake entry line, so
    // printing it unchanged would make the list look as if it held an extra image.
    OneFileDisk(L"A").writeTo(folder + "/a\n" + std::string(73, '-') + "\nfake.img = Size: 1; Format: MKDOS\n.img");
    const VolcatRun run = RunVolcat(cwd.path(), {"-c", folder});
    EXPECT_EQ(run.exitCode, 0);
    // Every control byte in a name, ESC, BEL and the line feeds alike, is shown as '?', so the
    // name stays on one line and reaches no terminal as an escape.
    const std::string shownFolder = archive.path().string() + "/x?]0;title??[31m";
    const std::string shownImage = "a?" + std::string(73, '-') + "?fake.img = Size: 1; Format: MKDOS?.img";
    EXPECT_EQ(ReadFileBytes(cwd / "Files.csv"),
              Expected("Image Path; Image Name; OSType; Bootable; LogDisk; Path in Img; Name; Blk Size; Addr; Size;\n" +
                       shownFolder + "/; " + shownImage + "; MicroDOS; No; No; /; A; 0001; 001000; 000012\n"));
    // Exactly 8 CRLF lines in Files.txt; a line forged by the name would raise the count.
    EXPECT_EQ(Count(ReadFileBytes(cwd / "Files.txt"), "\r\n"), 8u);

    // Nor does it reach the terminal in a message.
    const VolcatRun missing = RunVolcat(cwd.path(), {(archive / "gone\x1B[2J").string()});
    // Error messages on stderr replace control bytes with '?' in the same way as the lists.
    EXPECT_EQ(missing.err, "volcat: cannot enter " + archive.path().string() + "/gone?[2J: No such file or directory\n");
}

TEST(HostNames, ACodePage1251NameShowsItsCyrillicText) {
    TempDir archive, cwd;
    OneFileDisk(L"A").writeTo(archive / "\xC8\xC3\xD0\xC0.IMG");  // "ИГРА" in CP1251
    RunVolcat(cwd.path(), {archive.path().string()});
    // By default the name keeps its CP1251 bytes, the extension is shown as lower case .img, and
    // lines end in CRLF.
    EXPECT_NE(ReadFileBytes(cwd / "Files.txt").find("\r\n\xC8\xC3\xD0\xC0.img\r\n"), std::string::npos);
    RunVolcat(cwd.path(), {"--utf8", archive.path().string()});
    // With --utf8 the same name is written in UTF-8 and lines end in a bare LF.
    EXPECT_NE(ReadFileBytes(cwd / "Files.txt").find("\n\xD0\x98\xD0\x93\xD0\xA0\xD0\x90.img\n"), std::string::npos);
}

// Makes a chain of folders by name, below the limit on path length that the
// system sets for a single call; answers the innermost folder's descriptor.
int MakeChain(int top, const std::string& name, int depth) {
    // Each step creates and opens the next folder relative to the one before and then closes that
    // one, so no call ever takes a long path and only one descriptor is held. With depth 0 the
    // answer is a duplicate of top.
    int folder = ::dup(top);
    for (int level = 0; level < depth; ++level) {
        ::mkdirat(folder, name.c_str(), 0755);
        const int next = ::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(folder);
        folder = next;
    }
    return folder;
}

void WriteAt(int folder, const std::string& name, const DiskBuilder& disk, const fs::path& scratch) {
    // The image is built at a scratch path first and its bytes are then written to a file opened
    // relative to the deep folder's descriptor, because that folder's full path is too long to
    // open by name.
    disk.writeTo(scratch);
    const std::string bytes = ReadFileBytes(scratch);
    const int file = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(file);
}

// 2,000 levels of "ddd/" make paths of 8,000 bytes, twice the system's limit; the
// run has 32 descriptors in all (the sanitizers take a few) and lists the image at the bottom, then the
// folder beside the top of the chain, whose parent it had to let go meanwhile.
TEST(DeepTrees, AreListedBeyondThePathLimitWithFewDescriptors) {
    TempDir archive, cwd;
    const int top = ::open(archive.path().c_str(), O_RDONLY | O_DIRECTORY);
    ::mkdirat(top, "a", 0755);
    const int a = ::openat(top, "a", O_RDONLY | O_DIRECTORY);
    const int bottom = MakeChain(a, "ddd", 2000);
    ASSERT_GE(bottom, 0);
    WriteAt(bottom, "deep.img", OneFileDisk(L"DEEP"), cwd / "scratch");
    ::mkdirat(a, "e", 0755);
    const int beside = ::openat(a, "e", O_RDONLY | O_DIRECTORY);
    WriteAt(beside, "near.img", OneFileDisk(L"NEAR"), cwd / "scratch");
    for (const int descriptor : {top, a, bottom, beside}) ::close(descriptor);
    fs::remove(cwd / "scratch");

    // ulimit -n 32 caps the run's open descriptors. exec makes the shell's exit status the run's
    // own, and stderr goes to a file that must stay empty.
    const std::string command = "cd '" + cwd.path().string() + "' && ulimit -n 32 && exec " VOLCAT_BINARY " -r '" +
                                archive.path().string() + "/a' 2>stderr";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string text = ReadFileBytes(cwd / "Files.txt");
    // Rebuilds the 2000-level path so the list can be checked to show it in full.
    std::string deepFolder = archive.path().string() + "/a";
    for (int level = 0; level < 2000; ++level) deepFolder += "/ddd";
    EXPECT_NE(text.find(deepFolder + "\r\n" + kSeparator + "\r\ndeep.img\r\n[+]deep.img/\r\n\tDEEP\r\n"),
              std::string::npos);
    // The folder "e" beside the chain is still listed after the deep descent, which shows the walk
    // found its way back up.
    EXPECT_NE(text.find(archive.path().string() + "/a/e\r\n" + kSeparator + "\r\nnear.img\r\n[+]near.img/\r\n\tNEAR\r\n"),
              std::string::npos);
    EXPECT_EQ(Count(text, "Unable to enter"), 0u);
    EXPECT_EQ(ReadFileBytes(cwd / "stderr"), "");
    // std::filesystem cannot remove paths beyond the limit; rm goes folder by folder.
    std::system(("rm -rf '" + archive.path().string() + "/a'").c_str());
}

TEST(ExitCodes, AStartFolderThatCannotBeEnteredIsReportedAndExitsWithThree) {
    TempDir cwd;
    WriteFileBytes(cwd / "file", "x");
    WriteFileBytes(cwd / "Files.lst", kOldList);
    for (const auto& [name, reason] : {std::pair<std::string, std::string>{"missing", "No such file or directory"},
                                       {"file", "Not a directory"}}) {
        const std::string folder = (cwd / name).string();
        const VolcatRun run = RunVolcat(cwd.path(), {folder});
        // A start folder that cannot be entered exits with 3; the message ends with the system's
        // reason, ENOENT for a missing name and ENOTDIR for a plain file.
        EXPECT_EQ(run.exitCode, 3);
        EXPECT_EQ(run.err, "volcat: cannot enter " + folder + ": " + reason + "\n");
        // The lists of an earlier run stay as they were.
        EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"), kOldList);
        // The failed run writes no list at all, not even a new Files.txt.
        EXPECT_FALSE(fs::exists(cwd / "Files.txt"));
    }
}

}  // namespace
}  // namespace volcat::test
