// A wrong command line, or a start the host refuses, leaves the lists of an
// earlier run as they were; whatever the host refuses on the way keeps its line,
// is named on standard error and makes the run exit 3.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "e2e/E2eSupport.h"
#include "support/BlockZero.h"
#include "support/MicrodosCatalog.h"
#include "support/Unprivileged.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// Contents written into the working folder before each refused run; the run must leave these exact
// bytes, so any rewrite of a list shows as a mismatch.
const std::string kGoodList = "good list\r\n";
const std::string kGoodText = "good text\r\n";

// A small image with the family mark and a one-entry catalogue, so the operand folder holds
// something a run would list if it got that far.
DiskBuilder OneFileDisk() {
    DiskBuilder disk(4096);
    MicrodosFamilyMark(disk);
    MicrodosCatalog(disk, 1, {{0, 0, L"A", 20, 1, 01000, 10}});
    return disk;
}

// Collects the names directly in the folder, not below it; comparing the sets before and after a
// run catches any file the run made beside the two lists.
std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

// One refused command line and the exact standard error it must produce; the message also labels
// each failed expectation.
struct RefusedCase {
    std::vector<std::string> arguments;
    std::string message;
};

// Each run must end with exit code, the message alone on standard error, and the
// working folder exactly as before: the good lists, nothing made beside them.
void ExpectNothingReplaced(const TempDir& cwd, const std::vector<RefusedCase>& cases, int exitCode) {
    // The good lists are written again for every case, so a case that did replace them cannot hide
    // a later one; the snapshot is taken after writing, so it already holds Files.lst and
    // Files.txt.
    for (const RefusedCase& c : cases) {
        WriteFileBytes(cwd / "Files.lst", kGoodList);
        WriteFileBytes(cwd / "Files.txt", kGoodText);
        const std::set<std::string> before = NamesIn(cwd.path());
        const VolcatRun run = RunVolcat(cwd.path(), c.arguments);
        EXPECT_EQ(run.exitCode, exitCode) << c.message;
        EXPECT_EQ(run.err, c.message) << c.message;
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"), kGoodList) << c.message;
        EXPECT_EQ(ReadFileBytes(cwd / "Files.txt"), kGoodText) << c.message;
        EXPECT_EQ(NamesIn(cwd.path()), before) << c.message;
    }
}

// Command line errors exit 2 and end with the try-help line; each case would otherwise be a valid
// run, so a list written before the check would show here.
TEST(UsageErrors, ATypoReplacesNoList) {
    TempDir archive, cwd;
    OneFileDisk().writeTo(archive / "a.img");
    const std::string folder = archive.path().string();
    const std::string tryHelp = "Try 'volcat --help'.\n";
    ExpectNothingReplaced(
        cwd,
        {
            {{"--extarct", "out", folder}, "volcat: unrecognized option '--extarct'\n" + tryHelp},
            {{"-x", "-c", folder}, "volcat: invalid option -- 'x'\n" + tryHelp},
            {{"-l"}, "volcat: option requires an argument -- 'l'\n" + tryHelp},
            {{folder, "--extract"}, "volcat: option '--extract' requires an argument\n" + tryHelp},
            {{"--json", folder, "out"}, "volcat: extra operand 'out'\n" + tryHelp},
            {{"-r", folder, folder}, "volcat: extra operand '" + folder + "'\n" + tryHelp},
            // The next option taken as the path, the usage checks asked for with a list, a
            // second value that would silently win: none of them lists anything.
            {{"--dump", "--bin", "/P", folder},
             "volcat: '--bin' is no path in the image: --dump takes one that starts with \"/\"\n" + tryHelp},
            {{"--usage", "-c", folder}, "volcat: --usage cannot go with -c\n" + tryHelp},
            {{"--show", "/A", "--dump", "/A", folder}, "volcat: --show cannot go with --dump\n" + tryHelp},
            {{"--new", "MKDOS", "--size", "0800", "new.img"},
             "volcat: invalid size '0800': a count of blocks in decimal, 1 to 65535, with no leading 0\n" + tryHelp},
            {{"--add", "a", "--as", "X", "--as", "Y", "new.img"}, "volcat: --as is given twice\n" + tryHelp},
        },
        2);
}

// A start the host refuses exits 3 with no try-help line; a trailing slash on a regular file
// yields "Not a directory", and the message names the path without that slash.
TEST(UsageErrors, AStartThatCannotBeEnteredReplacesNoList) {
    TempDir cwd;
    WriteFileBytes(cwd / "file", "x");
    const std::string file = (cwd / "file").string();
    ExpectNothingReplaced(
        cwd,
        {
            {{"/nonexistent/typo"}, "volcat: cannot enter /nonexistent/typo: No such file or directory\n"},
            {{"-c", file + "/"}, "volcat: cannot enter " + file + ": Not a directory\n"},
            {{"--json", "--extract", "out", "missing"}, "volcat: cannot enter missing: No such file or directory\n"},
            {{"-l", "-", "missing"}, "volcat: cannot enter missing: No such file or directory\n"},
        },
        3);
}

// /proc/self/mem is a regular file whose first page cannot be read: EIO.
TEST(UsageErrors, AnImageOperandThatCannotBeReadReplacesNoList) {
    TempDir cwd;
    // The link's name ends in .img so it is taken as an image operand; the message names the
    // operand as given, not the link's target.
    fs::create_symlink("/proc/self/mem", cwd / "eio.img");
    ExpectNothingReplaced(cwd, {{{"eio.img"}, "volcat: cannot read eio.img: Input/output error\n"}}, 3);
}

TEST(UsageErrors, AStartThatIsNotAllowedReplacesNoList) {
    // The run goes under another user, because the permission bits below do not stop root; with no
    // such user the test is skipped.
    const auto run = UnprivilegedRun::Prepare();
    if (!run) GTEST_SKIP() << kCannotBecomeNobody;
    const FolderWithPermissions closed(run->archive / "closed", fs::perms::none);
    // Search-only lets the folder be entered but not read, so it gets "cannot list" where the
    // closed one gets "cannot enter".
    const FolderWithPermissions unlisted(run->archive / "unlisted", kSearchOnly);
    OneFileDisk().writeTo(run->archive / "locked.img");
    WriteFileBytes(run->archive / "locked.zip", "PK");
    fs::permissions(run->archive / "locked.img", fs::perms::none);
    fs::permissions(run->archive / "locked.zip", fs::perms::none);
    const std::string folder = run->archive.path().string();
    const std::vector<RefusedCase> cases = {
        {{folder + "/closed"}, "volcat: cannot enter " + folder + "/closed: Permission denied\n"},
        {{folder + "/unlisted"}, "volcat: cannot list " + folder + "/unlisted: Permission denied\n"},
        {{folder + "/locked.img"}, "volcat: cannot read " + folder + "/locked.img: Permission denied\n"},
        {{"--archives", folder + "/locked.zip"}, "volcat: cannot read " + folder + "/locked.zip: Permission denied\n"},
    };
    // Unlike ExpectNothingReplaced, only Files.lst is seeded here; Files.txt is never written, so
    // its absence shows the run made no text list.
    for (const RefusedCase& c : cases) {
        WriteFileBytes(run->cwd / "Files.lst", kGoodList);
        const VolcatRun result = RunVolcat(run->cwd.path(), c.arguments, run->asUser);
        EXPECT_EQ(result.exitCode, 3) << c.message;
        EXPECT_EQ(result.err, c.message);
        EXPECT_EQ(ReadFileBytes(run->cwd / "Files.lst"), kGoodList) << c.message;
        EXPECT_FALSE(fs::exists(run->cwd / "Files.txt")) << c.message;
    }
}

// -l names the list wherever it stands beside -c; the archive folder is empty, so the list holds
// only the header line.
TEST(ListName, AListNamedWithLWinsInAnyOrder) {
    TempDir archive, cwd;
    const std::string header =
        "Image Path; Image Name; OSType; Bootable; LogDisk; Path in Img; Name; Blk Size; Addr; Size;\r\n";
    for (const auto& arguments : std::vector<std::vector<std::string>>{{"-l", "x.lst", "-c"}, {"-c", "-l", "x.lst"}}) {
        std::vector<std::string> withFolder = arguments;
        withFolder.push_back(archive.path().string());
        ASSERT_EQ(RunVolcat(cwd.path(), withFolder).exitCode, 0);
        EXPECT_EQ(ReadFileBytes(cwd / "x.lst"), header);
        // Files.txt is still made under its own name, and no Files.lst appears beside x.lst.
        EXPECT_EQ(NamesIn(cwd.path()), (std::set<std::string>{"Files.txt", "x.lst"}));
        // Removed so the second argument order must write x.lst anew rather than pass on the first
        // run's file.
        fs::remove(cwd / "x.lst");
    }
    // With --json, the same -l name takes the JSON Lines, here a single folder line for the empty
    // archive.
    ASSERT_EQ(RunVolcat(cwd.path(), {"-l", "x.lst", "-c", "--json", archive.path().string()}).exitCode, 0);
    EXPECT_EQ(ReadFileBytes(cwd / "x.lst"), "{\"type\":\"folder\",\"path\":\"" + archive.path().string() + "\"}\n");
}

// A file too short to be a disk is no failure of the host: its line alone.
TEST(RefusedByTheHost, AnImageThatCannotBeReadIsNamedAndExitsWithThree) {
    // Both images get "Read Error!", but only the unreadable one is named on standard error and
    // raises the exit code to 3.
    TempDir archive, cwd;
    fs::create_symlink("/proc/self/mem", archive / "eio.img");
    DiskBuilder(4).writeTo(archive / "tiny.bkd");
    const std::string folder = archive.path().string();
    const VolcatRun run = RunVolcat(cwd.path(), {folder});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "volcat: cannot read " + folder + "/eio.img: Input/output error\n");
    EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"),
              Expected(folder + "\neio.img = Read Error!\ntiny.bkd = Read Error!\n\n\n"));

    // With the unreadable image gone, exit 0 and an empty standard error show that the four-byte
    // file alone counts as no failure.
    fs::remove(archive / "eio.img");
    const VolcatRun tooShort = RunVolcat(cwd.path(), {folder});
    EXPECT_EQ(tooShort.exitCode, 0);
    EXPECT_EQ(tooShort.err, "");
}

// Below the start, each refusal keeps its designed line and is named once, in the
// order the scan meets it.
TEST(RefusedByTheHost, FoldersImagesAndArchivesKeepTheirLines) {
    // Needs a user without root's rights, like the earlier permission test; skipped when none can
    // be taken.
    const auto run = UnprivilegedRun::Prepare();
    if (!run) GTEST_SKIP() << kCannotBecomeNobody;
    const std::string f = run->archive.path().string();
    OneFileDisk().writeTo(run->archive / "a.img");
    OneFileDisk().writeTo(run->archive / "locked.img");
    WriteFileBytes(run->archive / "locked.zip", "PK");
    fs::permissions(run->archive / "locked.img", fs::perms::none);
    fs::permissions(run->archive / "locked.zip", fs::perms::none);
    const FolderWithPermissions sub(run->archive / "sub", fs::perms::none);
    const FolderWithPermissions unlisted(run->archive / "unlisted", kSearchOnly);

    // -r makes the scan go into the subfolders and --archives makes it open locked.zip, so each of
    // the four refusals is met in one run.
    const VolcatRun result = RunVolcat(run->cwd.path(), {"-r", "--archives", f}, run->asUser);
    EXPECT_EQ(result.exitCode, 3);
    // The archive's message says "the archive", unlike the image's; each path appears once, in the
    // order the scan reaches it.
    EXPECT_EQ(result.err, "volcat: cannot read " + f + "/locked.img: Permission denied\n"
                       "volcat: cannot read the archive " + f + "/locked.zip: Permission denied\n"
                       "volcat: cannot enter " + f + "/sub: Permission denied\n"
                       "volcat: cannot list " + f + "/unlisted: Permission denied\n");
    // The list is searched for each designed line rather than compared whole, since its other
    // lines do not matter here.
    const std::string list = ReadFileBytes(run->cwd / "Files.lst");
    EXPECT_NE(list.find(Expected("\nlocked.img = Read Error!\n")), std::string::npos) << list;
    EXPECT_NE(list.find(Expected("\n" + f + "/unlisted\nNothing at all in current directory!\n")), std::string::npos);
    EXPECT_NE(list.find(Expected("\n" + f + "/sub\nUnable to enter the dir " + f + "/sub\n")), std::string::npos);
    EXPECT_NE(list.find(Expected("[+]a.img/\n")), std::string::npos);
}

// A plain run first gives the list to compare against; the options without effect must leave it
// unchanged.
TEST(OptionsWithoutEffect, AreNamedOnceAndTheRunGoesOn) {
    TempDir archive, cwd;
    OneFileDisk().writeTo(archive / "a.img");
    const std::string folder = archive.path().string();
    const VolcatRun plain = RunVolcat(cwd.path(), {folder});
    const std::string list = ReadFileBytes(cwd / "Files.lst");
    // --hash is given twice but is warned about once.
    const VolcatRun both = RunVolcat(cwd.path(), {"--hash", "--bin", "--hash", folder});
    EXPECT_EQ(both.exitCode, 0);
    EXPECT_EQ(both.err,
              "volcat: --hash has no effect without --json\nvolcat: --bin has no effect without --extract\n");
    EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"), list);
    EXPECT_EQ(plain.err, "");
}

}  // namespace
}  // namespace volcat::test
