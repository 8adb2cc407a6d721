// A list named "-" goes to standard output; a reader that goes away ends the run quietly.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "e2e/E2eSupport.h"
#include "support/BlockZero.h"
#include "support/MicrodosCatalog.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

// Marker contents: a test that finds them unchanged knows the run did not touch that list.
const std::string kOldList = "old list\r\n";
const std::string kOldText = "old text\r\n";

// Two MicroDOS disks, one of them in a subfolder.
void MakeArchive(const fs::path& archive) {
    // The two disks differ only in their first file's name. The jq test below expects GAME.COD,
    // then TEXT from sub, each followed by the shared second file.
    const std::pair<fs::path, std::wstring> disks[] = {{archive, L"GAME.COD"}, {archive / "sub", L"TEXT"}};
    for (const auto& [folder, name] : disks) {
        fs::create_directories(folder);
        DiskBuilder disk(4096);
        MicrodosFamilyMark(disk);
        // The second file is "ИГРА".
        MicrodosCatalog(disk, 2, {{0, 0, name, 20, 1, 01000, 10}, {0, 0, L"\u0418\u0413\u0420\u0410", 21, 2, 01000, 700}});
        disk.writeTo(folder / "disk.img");
    }
}

std::vector<std::string> Names(const fs::path& folder) {
    std::vector<std::string> names;
    // Sorting makes the comparisons independent of the order in which the directory is read.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct PipedRun {
    VolcatRun run;
    std::string piped;  // what the test read from the run's standard output
};

// A run whose standard output is a pipe: the test reads at most readLimit bytes
// from it and then closes its end, as "| head -c N" does.
PipedRun RunIntoPipe(const fs::path& workingFolder, const std::vector<std::string>& arguments,
                     std::size_t readLimit = std::string::npos, const std::function<void()>& inChild = {}) {
    // Close-on-exec keeps both pipe ends out of the run. Only the copy dup2 puts on standard
    // output, which does not inherit the flag, survives, so EOF and EPIPE arrive as they should.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return {};
    // The smallest pipe: whatever the run writes beyond a page waits for the reader.
    ::fcntl(ends[1], F_SETPIPE_SZ, 4096);
    // The hook points the run's standard output at the pipe's write end, then applies the caller's
    // extra setup.
    VolcatProcess process(workingFolder, arguments, [&] {
        ::dup2(ends[1], STDOUT_FILENO);
        if (inChild) inChild();
    });
    ::close(ends[1]);
    PipedRun result;
    char buffer[4096];
    while (result.piped.size() < readLimit) {
        // At most readLimit bytes are read in total. The default npos reads until EOF, since npos
        // minus the bytes read stays above the buffer size.
        const ssize_t got = ::read(ends[0], buffer, std::min(sizeof buffer, readLimit - result.piped.size()));
        if (got <= 0) break;
        result.piped.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(ends[0]);
    result.run = process.Finish();
    return result;
}

struct ListsOnDisk {
    std::string list;
    std::string text;
};

// What a run writing both lists into files gives.
ListsOnDisk ListsWrittenToFiles(const fs::path& archive, const std::vector<std::string>& formatOptions = {}) {
    TempDir cwd;
    std::vector<std::string> arguments = formatOptions;
    arguments.push_back("-r");
    arguments.push_back(archive.string());
    EXPECT_EQ(RunVolcat(cwd.path(), arguments).exitCode, 0);
    // The -c option makes the full list Files.csv instead of Files.lst, so the right file is read
    // back.
    const bool csv = std::find(arguments.begin(), arguments.end(), "-c") != arguments.end();
    return {ReadFileBytes(cwd / (csv ? "Files.csv" : "Files.lst")), ReadFileBytes(cwd / "Files.txt")};
}

TEST(StandardOutput, CarriesTheBytesTheFileWouldHoldAndTheOtherListIsWritten) {
    TempDir archive;
    MakeArchive(archive.path());
    struct Case {
        std::vector<std::string> formatOptions;
        std::vector<std::string> outputOptions;
        bool listOnStandardOutput;
        std::string otherFile;
    };
    const Case cases[] = {
        {{}, {"-l", "-"}, true, "Files.txt"},
        {{}, {"--list=-"}, true, "Files.txt"},
        {{"-c"}, {"-l-"}, true, "Files.txt"},
        {{}, {"-t", "-"}, false, "Files.lst"},
        {{"-c"}, {"--text", "-"}, false, "Files.csv"},
        {{"--utf8"}, {"-t", "-"}, false, "Files.lst"},
    };
    for (const Case& c : cases) {
        const std::string what = c.outputOptions.front() + " " + c.otherFile;
        const ListsOnDisk expected = ListsWrittenToFiles(archive.path(), c.formatOptions);
        TempDir cwd;
        std::vector<std::string> arguments = c.formatOptions;
        arguments.insert(arguments.end(), c.outputOptions.begin(), c.outputOptions.end());
        arguments.push_back("-r");
        arguments.push_back(archive.path().string());
        const VolcatRun run = RunVolcat(cwd.path(), arguments);
        EXPECT_EQ(run.exitCode, 0) << what;
        EXPECT_EQ(run.err, "") << what;
        EXPECT_EQ(run.out, c.listOnStandardOutput ? expected.list : expected.text) << what;
        EXPECT_EQ(ReadFileBytes(cwd / c.otherFile), c.listOnStandardOutput ? expected.text : expected.list) << what;
        // Only the other list may appear in the working folder; no file named "-" or any temporary
        // file is left.
        EXPECT_EQ(Names(cwd.path()), std::vector<std::string>{c.otherFile}) << what;
    }
}

TEST(StandardOutput, ThroughAPipeAndThroughDevStdout) {
    TempDir archive, cwd;
    MakeArchive(archive.path());
    const ListsOnDisk expected = ListsWrittenToFiles(archive.path());
    // "/proc/self/fd/1" resolves inside the run to its own standard output, the same pipe as "-"
    // and "/dev/stdout".
    for (const std::string name : {"-", "/dev/stdout", "/proc/self/fd/1"}) {
        // The short list goes to /dev/null so the working folder must stay empty.
        const PipedRun piped = RunIntoPipe(cwd.path(), {"-l", name, "-t", "/dev/null", "-r", archive.path().string()});
        EXPECT_EQ(piped.run.exitCode, 0) << name << piped.run.err;
        EXPECT_EQ(piped.piped, expected.list) << name;
        EXPECT_TRUE(fs::is_empty(cwd.path())) << name;
    }
}

// Runs whose lists cannot both be written: nothing is created and standard
// output carries nothing.
TEST(StandardOutput, ListsThatWouldShareItAreRefused) {
    TempDir archive, cwd;
    MakeArchive(archive.path());
    const std::string sameFile = "volcat: the full list and the short list name the same file ";
    const std::string both = "volcat: the full list and the short list cannot both go to standard output";
    struct Case {
        std::vector<std::string> options;
        std::function<void()> inChild;
        std::string message;
    };
    const std::string redirected = (cwd / "out.txt").string();
    // The test opens out.txt without truncation and makes it standard output, as "> out.txt" or
    // ">> out.txt" in a shell would. The run must notice that its named list is that same file.
    const auto toOutTxt = [redirected] {
        const int file = ::open(redirected.c_str(), O_WRONLY | O_APPEND);
        ::dup2(file, STDOUT_FILENO);
    };
    const Case cases[] = {
        {{"-l", "-", "-t", "-"}, {}, both},
        {{"-c", "--list=-", "--text=-"}, {}, both},
        // "volcat -l - -t out.txt > out.txt" would replace what it writes to.
        {{"-l", "-", "-t", "out.txt"}, toOutTxt, sameFile + "out.txt"},
        {{"-t", "-", "-l", redirected}, toOutTxt, sameFile + redirected},
        {{"-t", "-", "-l", "/dev/stdout"}, toOutTxt, sameFile + "/dev/stdout"},
        {{"-l", "-"}, [] { ::close(STDOUT_FILENO); }, "volcat: standard output is closed"},
        {{"-t", "-"}, [] { ::close(STDOUT_FILENO); }, "volcat: standard output is closed"},
    };
    for (const Case& c : cases) {
        // out.txt is reset before every case, so a case that wrongly wrote it cannot pass through
        // the previous case's content.
        WriteFileBytes(cwd / "out.txt", kOldText);
        std::vector<std::string> arguments = c.options;
        arguments.push_back(archive.path().string());
        const VolcatRun run = RunVolcat(cwd.path(), arguments, c.inChild);
        EXPECT_EQ(run.exitCode, 2) << c.message;
        EXPECT_EQ(run.err, c.message + "\n");
        EXPECT_EQ(run.out, "") << c.message;
        EXPECT_EQ(ReadFileBytes(cwd / "out.txt"), kOldText) << c.message;
        EXPECT_EQ(Names(cwd.path()), std::vector<std::string>{"out.txt"}) << c.message;
    }

    // A pipe is the same file under any name; /dev/null may take both lists.
    const PipedRun piped = RunIntoPipe(cwd.path(), {"-l", "-", "-t", "/dev/stdout", archive.path().string()});
    EXPECT_EQ(piped.run.exitCode, 2);
    EXPECT_EQ(piped.run.err, sameFile + "/dev/stdout\n");
    EXPECT_EQ(piped.piped, "");
    // Both lists going to /dev/null, one as "-" redirected there and one by name, is accepted with
    // exit 0.
    const VolcatRun toNull = RunVolcat(cwd.path(), {"-l", "-", "-t", "/dev/null", archive.path().string()}, [] {
        ::dup2(::open("/dev/null", O_WRONLY), STDOUT_FILENO);
    });
    EXPECT_EQ(toNull.exitCode, 0) << toNull.err;
}

// A list as long as the pipe is small: 300 folders with long names.
void MakeLongListArchive(const fs::path& archive) {
    MakeArchive(archive);
    // 300 names of more than 200 characters make the list far longer than the 4096-byte pipe, so
    // the run must write again after the reader has left.
    for (int folder = 0; folder < 300; ++folder)
        fs::create_directories(archive / (std::to_string(folder) + std::string(200, 'f')));
}

// "| head -c 1": the run ends at its next write to standard output with 141, as
// SIGPIPE would end it, says nothing, and leaves the other list as it was and no
// temporary file, whether SIGPIPE kills it or the run started with it ignored.
TEST(StandardOutput, AReaderThatGoesAwayEndsTheRunQuietly) {
    TempDir archive;
    MakeLongListArchive(archive.path());
    // An ignored SIGPIPE stays ignored across exec, so in that case the run sees EPIPE from write
    // instead of the signal.
    for (const bool ignored : {false, true}) {
        for (const std::string option : {"-l", "-t"}) {
            const std::string what = option + (ignored ? " with SIGPIPE ignored" : "");
            TempDir cwd;
            WriteFileBytes(cwd / "Files.lst", kOldList);
            WriteFileBytes(cwd / "Files.txt", kOldText);
            const PipedRun piped =
                RunIntoPipe(cwd.path(), {option, "-", "-r", archive.path().string()}, 1,
                            [ignored] { ::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL); });
            EXPECT_EQ(piped.run.signal, 0) << what;
            // Signal 0 with exit code 128 + SIGPIPE (141 on Linux) means the run exited with that
            // code itself rather than being killed.
            EXPECT_EQ(piped.run.exitCode, 128 + SIGPIPE) << what;
            EXPECT_EQ(piped.run.err, "") << what;
            // Only one byte is read; the expected one is the first character of the archive path,
            // which both lists begin with.
            EXPECT_EQ(piped.piped, archive.path().string().substr(0, 1)) << what;
            EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"), kOldList) << what;
            EXPECT_EQ(ReadFileBytes(cwd / "Files.txt"), kOldText) << what;
            EXPECT_EQ(Names(cwd.path()), (std::vector<std::string>{"Files.lst", "Files.txt"})) << what;
        }
    }
}

TEST(StandardOutput, AFullDeviceIsAFailureAndTheOtherListStaysAsItWas) {
    TempDir archive, cwd;
    MakeArchive(archive.path());
    for (const std::string option : {"-l", "-t"}) {
        WriteFileBytes(cwd / "Files.lst", kOldList);
        WriteFileBytes(cwd / "Files.txt", kOldText);
        // Writes to /dev/full fail with ENOSPC, so the run must report the failed write and exit
        // 2.
        const VolcatRun run = RunVolcat(cwd.path(), {option, "-", archive.path().string()}, [] {
            ::dup2(::open("/dev/full", O_WRONLY), STDOUT_FILENO);
        });
        EXPECT_EQ(run.exitCode, 2) << option;
        EXPECT_EQ(run.err, "volcat: writing standard output failed: No space left on device\n") << option;
        EXPECT_EQ(ReadFileBytes(cwd / "Files.lst"), kOldList) << option;
        EXPECT_EQ(ReadFileBytes(cwd / "Files.txt"), kOldText) << option;
        EXPECT_EQ(Names(cwd.path()), (std::vector<std::string>{"Files.lst", "Files.txt"})) << option;
    }
}

// On a terminal the list comes alone, without the progress line.
TEST(StandardOutput, OnATerminalCarriesNoProgress) {
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    TempDir archive, cwd;
    MakeArchive(archive.path());
    const ListsOnDisk expected = ListsWrittenToFiles(archive.path());
    // script gives the run a pseudo-terminal as standard output. "stty -onlcr" stops the terminal
    // from turning "\n" into "\r\n", so the bytes can match the file list exactly.
    const std::string command = "cd '" + cwd.path().string() + "' && script -qec \"stty -onlcr; exec " VOLCAT_BINARY
                                " -l - -t /dev/null -r '" + archive.path().string() + "'\" /dev/null";
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
        ::pclose(pipe);
    }
    EXPECT_EQ(out, expected.list);
}

// The catalogue as JSON Lines straight into jq, as a user pipes it.
TEST(StandardOutput, JsonLinesIntoJq) {
    if (std::system("command -v jq >/dev/null 2>&1") != 0) GTEST_SKIP() << "jq is not installed";
    TempDir archive, cwd, scripts;
    MakeArchive(archive.path());
    const fs::path script = scripts / "pipeline.sh";
    // With pipefail, a failing volcat fails the whole pipeline even though jq, the last command,
    // succeeds.
    WriteFileBytes(script, "set -o pipefail\n" VOLCAT_BINARY " --json -l - -t /dev/null -r \"$1\" |\n"
                           "  jq -r 'select(.type == \"file\") | .name + \" \" + (.size | tostring)'\n");
    const std::string command = "cd '" + cwd.path().string() + "' && bash '" + script.string() + "' '" +
                                archive.path().string() + "'";
    std::string out;
    int status = -1;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
        status = ::pclose(pipe);
    }
    EXPECT_EQ(status, 0);
    // Only entries of type "file" are printed, with name and size, in catalogue order: the top
    // disk first, then the one in sub.
    EXPECT_EQ(out, "GAME.COD 10\n\u0418\u0413\u0420\u0410 700\nTEXT 10\n\u0418\u0413\u0420\u0410 700\n");
    // The full list went to standard output and the short list to /dev/null, so the working folder
    // must stay empty.
    EXPECT_TRUE(fs::is_empty(cwd.path()));
}

}  // namespace
}  // namespace volcat::test
