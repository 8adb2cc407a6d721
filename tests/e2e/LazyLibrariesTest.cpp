// libarchive and libcrypto are loaded only by the runs that use them: the dynamic
// loader's own account (LD_DEBUG=files) names every library a run maps. A build
// that names libraries no system has shows what a run says when one is missing.

#include <gtest/gtest.h>

#include <cstdlib>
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

// A folder F with one image and one zip holding another.
void LayFolder(const fs::path& top) {
    fs::create_directories(top / "F");
    WriteFileBytes(top / "F" / "A.img", DiskBytes(OneFileDisk()));
    WriteFileBytes(top / "F" / "B.zip",
                   PackArchive(ZipDeflated(), {{"C.img", ArchiveMember::Type::kFile, DiskBytes(OneFileDisk())}}));
}

// The run's standard error, with the loader's account of the libraries it loads.
VolcatRun RunTellingLibraries(const fs::path& workingFolder, const std::vector<std::string>& arguments) {
    return RunVolcat(workingFolder, arguments, [] { ::setenv("LD_DEBUG", "files", 1); });
}

TEST(LazyLibraries, EachLibraryIsLoadedOnlyByTheRunsThatUseIt) {
    const struct {
        std::vector<std::string> arguments;
        bool archiveLoaded;
        bool cryptoLoaded;
    } cases[] = {
        {{"--version"}, false, false},
        {{"F"}, false, false},
        {{"-r", "F"}, false, false},
        {{"F/A.img"}, false, false},
        {{"--json", "F"}, false, false},
        {{"--usage", "F"}, false, false},
        {{"--hash", "F"}, false, false},  // no effect without --json
        {{"--archives", "F"}, true, false},
        {{"--json", "--hash", "F"}, false, true},
        {{"--archives", "--json", "--hash", "F"}, true, true},
    };
    for (const auto& each : cases) {
        TempDir work;
        LayFolder(work.path());
        std::vector<std::string> arguments = each.arguments;
        if (arguments[0] != "--version" && arguments[0] != "--usage")
            arguments.insert(arguments.end(), {"-l", "out.lst", "-t", "out.txt"});
        const VolcatRun run = RunTellingLibraries(work.path(), arguments);
        const std::string shown = ::testing::PrintToString(each.arguments);
        EXPECT_NE(run.exitCode, -1) << shown;
        // The account is there at all: the C library is always loaded.
        ASSERT_NE(run.err.find("libc.so"), std::string::npos) << shown;
        EXPECT_EQ(run.err.find("libarchive") != std::string::npos, each.archiveLoaded) << shown;
        EXPECT_EQ(run.err.find("libcrypto") != std::string::npos, each.cryptoLoaded) << shown;
    }
}

TEST(LazyLibraries, AMissingLibrarySaysSoExitsTwoAndWritesNothing) {
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--archives", "F"}, "volcat: --archives needs libarchive: libvolcat-absent-archive.so.0: "},
        {{"--archives", "F/B.zip"}, "volcat: --archives needs libarchive: libvolcat-absent-archive.so.0: "},
        {{"--archives", "--usage", "F"}, "volcat: --archives needs libarchive: libvolcat-absent-archive.so.0: "},
        {{"--json", "--hash", "F"}, "volcat: --hash needs libcrypto: libvolcat-absent-crypto.so.0: "},
        {{"--json", "--hash", "-r", "F"}, "volcat: --hash needs libcrypto: libvolcat-absent-crypto.so.0: "},
    };
    for (const auto& each : cases) {
        TempDir work;
        LayFolder(work.path());
        // The lists of an earlier run stay as they were.
        WriteFileBytes(work / "Files.lst", "earlier");
        const VolcatRun run = RunProgram(VOLCAT_ABSENT_LIBRARIES_BINARY, work.path(), each.arguments);
        const std::string shown = ::testing::PrintToString(each.arguments);
        EXPECT_EQ(run.exitCode, 2) << shown;
        EXPECT_TRUE(run.err.starts_with(each.message)) << shown << "\n" << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << shown << "\n" << run.err;
        EXPECT_EQ(run.out, "") << shown;
        EXPECT_EQ(ReadFileBytes(work / "Files.lst"), "earlier") << shown;
        EXPECT_FALSE(fs::exists(work / "Files.txt")) << shown;
    }
}

TEST(LazyLibraries, RunsThatNeedNeitherLibraryGoOnWithoutThem) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"-r", "F"}, {"--json", "F"}, {"--hash", "F"}, {"--usage", "F"}}) {
        TempDir absent;
        TempDir present;
        LayFolder(absent.path());
        LayFolder(present.path());
        const VolcatRun withoutLibraries = RunProgram(VOLCAT_ABSENT_LIBRARIES_BINARY, absent.path(), arguments);
        const VolcatRun withLibraries = RunVolcat(present.path(), arguments);
        const std::string shown = ::testing::PrintToString(arguments);
        EXPECT_EQ(withoutLibraries.exitCode, withLibraries.exitCode) << shown << withoutLibraries.err;
        EXPECT_EQ(withoutLibraries.out, withLibraries.out) << shown;
        for (const char* list : {"Files.lst", "Files.txt"})
            EXPECT_EQ(ReadFileBytes(absent / list), ReadFileBytes(present / list)) << shown << " " << list;
    }
}

}  // namespace
}  // namespace volcat::test
