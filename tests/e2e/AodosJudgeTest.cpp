// AO-DOS 2.10 itself, in the headless emulator, as the judge of what VOLCAT writes:
// each case brings two copies of one disk to the same state, has AO-DOS make a
// change to one (the disk in drive B, its own commands typed at its prompt) and
// VOLCAT the same change to the other, then compares the two images whole.

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "support/BkEmulator.h"
#include "support/TempDir.h"
#include "support/VolcatRunner.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 512;
// Bytes from first to before second.
using Range = std::pair<std::size_t, std::size_t>;

// Host files of these lengths, on AO-DOS's system disk for it to copy and in the
// folder for VOLCAT; "K" files only fill room between holes.
const std::vector<std::pair<std::string, std::size_t>> kSources = {
    {"F1.BIN", 1},       {"F511.BIN", 511},   {"F512.BIN", 512},   {"F513.BIN", 513},
    {"H1024.BIN", 1024}, {"H1536.BIN", 1536}, {"H2560.BIN", 2560}, {"K1.BIN", 100},
    {"K2.BIN", 200},     {"K3.BIN", 300},
};

std::string Pattern(std::size_t length, std::size_t seed) {
    std::string data(length, '\0');
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<char>((i * 31 + seed * 7 + 1) % 251);
    return data;
}

// A change done by VOLCAT (the arguments before the image) and the AO-DOS
// command lines that do the same.
struct Step {
    std::vector<std::string> volcat;
    std::vector<std::string> aodos;
};

struct JudgeCase {
    std::string what;
    // The disk in drive B: VOLCAT's blank disk, or a sample's copy.
    std::string start;
    // Brings it to the state before the change, through VOLCAT.
    std::vector<std::vector<std::string>> before;
    Step change;
    // Byte ranges of the image allowed to differ, with the reason.
    std::vector<Range> mayDiffer;
};

void PrintTo(const JudgeCase& c, std::ostream* out) { *out << c.what; }

class AodosJudge : public ::testing::Test {
protected:
    void SetUp() override {
        if (!BkEmulatorPresent() || !fs::exists(BkSample("AODOS210.bkd")))
            GTEST_SKIP() << "no emulator or no AO-DOS system disk in ../shared";
        std::size_t seed = 0;
        for (const auto& [name, length] : kSources) WriteFileBytes(dir_ / name, Pattern(length, ++seed));
        // AO-DOS's system disk with the files it is to copy.
        fs::copy_file(BkSample("AODOS210.bkd"), dir_ / "a.bkd");
        std::vector<std::string> add;
        for (const auto& source : kSources) add.insert(add.end(), {"--add", source.first});
        add.push_back("a.bkd");
        const VolcatRun run = RunVolcat(dir_.path(), add);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    // Runs VOLCAT with arguments and image last; expects it to succeed.
    void Volcat(std::vector<std::string> arguments, const std::string& image) {
        arguments.push_back(image);
        const VolcatRun run = RunVolcat(dir_.path(), arguments);
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }

    // Boots AO-DOS with image in drive B, types each command line at its prompt
    // (on drive B, which its left panel then shows; "key N" and "ar2key N" press
    // the key of code N, alone or with АР2), and answers the screen after the last.
    std::string Aodos(const std::string& image, const std::vector<std::string>& commands, unsigned frames = 500) {
        std::string script = "disk 0 a.bkd\ndisk 1 " + image + "\nrun 700\nautofont\ntype B:\\n\nrun 100\n";
        for (const std::string& command : commands) {
            if (command.starts_with("key ") || command.starts_with("ar2key ")) {
                script += command + "\nrun 300\n";
                continue;
            }
            std::string typed;
            for (const char c : command) typed += c == '\\' ? std::string("\\\\") : std::string(1, c);
            script += "type " + typed + "\\n\nrun " + std::to_string(frames) + "\n";
        }
        script += "text\ndetach 0\ndetach 1\n";
        const auto screen = RunBkEmulator(dir_.path(), script);
        EXPECT_TRUE(screen.has_value()) << "the emulator failed";
        return screen.value_or("");
    }

    // Where two images differ outside the ranges allowed, as "block B byte O", or empty.
    static std::string FirstDifference(const std::string& dos, const std::string& volcat,
                                       const std::vector<Range>& mayDiffer) {
        if (dos.size() != volcat.size())
            return "sizes " + std::to_string(dos.size()) + " and " + std::to_string(volcat.size());
        for (std::size_t i = 0; i < dos.size(); ++i) {
            if (dos[i] == volcat[i]) continue;
            bool allowed = false;
            for (const auto& [from, to] : mayDiffer) allowed = allowed || (i >= from && i < to);
            if (!allowed)
                return "block " + std::to_string(i / kBlock) + " byte " + std::to_string(i % kBlock) + ": AO-DOS " +
                       std::to_string(static_cast<unsigned char>(dos[i])) + ", VOLCAT " +
                       std::to_string(static_cast<unsigned char>(volcat[i]));
        }
        return {};
    }

    TempDir dir_;
};

// Blocks 10-19: AO-DOS's panel leaves its catalogue copy as it was when it
// deletes a file (its DEL command rewrites it); VOLCAT rewrites the copy to
// match blocks 0-9 after every change.
const Range kCatalogueCopy = {10 * kBlock, 20 * kBlock};

// AO-DOS writes a file of odd length with one word more than its data, from its
// buffer: bytes 2-3 of a 1-byte file hold 006 036; after 511 bytes (512k - 1) the
// word opens a block past the file's own, which it writes with zeros, though it
// is the next entry's first block. VOLCAT writes zeros to the end of the file's
// last block and nothing past it.
Range AfterOddLength(std::size_t first, std::size_t length) {
    if (length % kBlock == kBlock - 1) {
        const std::size_t next = (first + (length + 1) / kBlock) * kBlock;
        return {next, next + kBlock};
    }
    return {first * kBlock + length + 1, first * kBlock + length + 3};
}

// Each change, a test of its own: a boot of AO-DOS takes seconds.
class AodosChange : public AodosJudge, public ::testing::WithParamInterface<JudgeCase> {};

std::vector<JudgeCase> Changes() {
    const std::vector<std::string> holes = {"--add", "H1024.BIN", "--add", "K1.BIN", "--add", "H2560.BIN",
                                            "--add", "K2.BIN"};
    const std::vector<JudgeCase> cases = {
        {"a file at the end of a blank disk", "", {}, {{"--add", "F1.BIN"}, {"COPY A:F1.BIN B:F1.BIN"}},
         {AfterOddLength(20, 1)}},
        {"a file at the end, into a directory", "",
         {{"--mkdir", "/SUB"}, {"--add", "K1.BIN"}},
         {{"--add", "F513.BIN", "--into", "/SUB"}, {"COPY A:F513.BIN B:\\SUB\\F513.BIN"}},
         {}},
        {"an exact hole", "",
         {holes, {"--delete", "/H1024.BIN"}},
         {{"--add", "F513.BIN"}, {"COPY A:F513.BIN B:F513.BIN"}},
         {}},
        {"a hole with one block left, which stays with the file", "",
         {holes, {"--delete", "/H1024.BIN"}},
         {{"--add", "F512.BIN"}, {"COPY A:F512.BIN B:F512.BIN"}},
         {}},
        {"a hole with several blocks left, a free entry after the file", "",
         {holes, {"--delete", "/H2560.BIN"}},
         {{"--add", "F511.BIN"}, {"COPY A:F511.BIN B:F511.BIN"}},
         {AfterOddLength(23, 511)}},
        {"the smallest hole, the first of two equal ones", "",
         {{"--add", "H1536.BIN", "--add", "K1.BIN", "--add", "H1024.BIN", "--add", "K2.BIN", "--add", "F513.BIN",
           "--add", "K3.BIN"},
          {"--delete", "/H1536.BIN"}, {"--delete", "/H1024.BIN"}, {"--delete", "/F513.BIN"}},
         {{"--add", "F512.BIN"}, {"COPY A:F512.BIN B:F512.BIN"}},
         {}},
        {"into a directory's hole", "",
         {{"--mkdir", "/SUB"}, {"--add", "H2560.BIN", "--add", "K1.BIN", "--into", "/SUB"},
          {"--delete", "/SUB/H2560.BIN"}},
         {{"--add", "F1.BIN", "--into", "/SUB"}, {"COPY A:F1.BIN B:\\SUB\\F1.BIN"}},
         {AfterOddLength(20, 1)}},
        {"a hole just before the tail joins it", "",
         {holes, {"--delete", "/K2.BIN"}},
         {{"--add", "F1.BIN"}, {"COPY A:F1.BIN B:F1.BIN"}},
         {AfterOddLength(28, 1)}},
        {"a file replaced", "",
         {holes},
         {{"--add", "F511.BIN", "--as", "K1.BIN", "--overwrite"}, {"DEL/ B:K1.BIN", "COPY A:F511.BIN B:K1.BIN"}},
         {AfterOddLength(22, 511)}},
        {"a protected file", "", {}, {{"--add", "F1.BIN", "--protect"}, {"COPY A:F1.BIN B:F1.BIN", "ATTRIB P B:F1.BIN"}},
         {AfterOddLength(20, 1)}},
        {"a directory in the root", "", {{"--add", "K1.BIN"}, {"--mkdir", "/D1"}}, {{"--mkdir", "/NEW"}, {"MD NEW"}}, {}},
        {"a directory in a directory", "",
         {{"--mkdir", "/D1"}, {"--add", "K1.BIN", "--into", "/D1"}},
         {{"--mkdir", "/D1/INNER"}, {"key 012", "MD INNER"}},
         {}},
        {"a file deleted", "", {holes}, {{"--delete", "/K1.BIN"}, {"DEL/ B:K1.BIN"}}, {}},
        {"the last file deleted", "", {holes}, {{"--delete", "/K2.BIN"}, {"DEL/ B:K2.BIN"}}, {}},
        // АР2+8 deletes the entry under the panel's cursor, the second one here.
        {"a file deleted from the panel", "", {holes}, {{"--delete", "/K1.BIN"}, {"key 033", "ar2key 070"}},
         {kCatalogueCopy}},
        {"an empty directory deleted", "",
         {{"--mkdir", "/D1"}, {"--mkdir", "/D2"}, {"--add", "K1.BIN"}},
         {{"--delete", "/D1"}, {"RD D1"}},
         {}},
        {"a file onto the real system disk", "AODOS210.bkd", {}, {{"--add", "F513.BIN"}, {"COPY A:F513.BIN B:F513.BIN"}}, {}},
        {"a directory on the real system disk", "AODOS210.bkd", {}, {{"--mkdir", "/NEW"}, {"MD NEW"}}, {}},
    };
    return cases;
}

TEST_P(AodosChange, LeavesTheDiskAsAodosDoes) {
    const JudgeCase& c = GetParam();
    SCOPED_TRACE(c.what);
    if (c.start.empty())
        ASSERT_EQ(RunVolcat(dir_.path(), {"--new", "AO-DOS", "dos.img"}).exitCode, 0);
    else
        fs::copy_file(BkSample(c.start), dir_ / "dos.img");
    for (const auto& step : c.before) Volcat(step, "dos.img");
    fs::copy_file(dir_ / "dos.img", dir_ / "volcat.img");
    Aodos("dos.img", c.change.aodos);
    Volcat(c.change.volcat, "volcat.img");
    EXPECT_EQ(FirstDifference(ReadFileBytes(dir_ / "dos.img"), ReadFileBytes(dir_ / "volcat.img"), c.mayDiffer), "");
}

INSTANTIATE_TEST_SUITE_P(EachChange, AodosChange, ::testing::ValuesIn(Changes()));

// AO-DOS's own new disk: FORMAT/Q fills every sector with 0366, then INIT writes
// the catalogue; VOLCAT's --new writes the same bytes.
TEST_F(AodosJudge, ANewDiskIsAodosFormatAndInit) {
    WriteFileBytes(dir_ / "dos.img", std::string(1600 * kBlock, '\0'));
    std::string script = "disk 0 a.bkd\ndisk 1 dos.img\nrun 700\nautofont\ntype FORMAT/Q B:\\n\nrun 200\n"
                         "type 80\\n\nrun 4000\ndetach 0\ndetach 1\n";
    ASSERT_TRUE(RunBkEmulator(dir_.path(), script).has_value());
    ASSERT_EQ(RunVolcat(dir_.path(), {"--new", "AODOS", "volcat.img"}).exitCode, 0);
    EXPECT_EQ(FirstDifference(ReadFileBytes(dir_ / "dos.img"), ReadFileBytes(dir_ / "volcat.img"), {}), "");
}

// A directory that holds a file: AO-DOS's RD refuses it and so does VOLCAT.
TEST_F(AodosJudge, ADirectoryThatHoldsAFileStays) {
    ASSERT_EQ(RunVolcat(dir_.path(), {"--new", "AO-DOS", "dos.img"}).exitCode, 0);
    Volcat({"--mkdir", "/D1"}, "dos.img");
    Volcat({"--add", "K1.BIN", "--into", "/D1"}, "dos.img");
    const std::string before = ReadFileBytes(dir_ / "dos.img");
    Aodos("dos.img", {"RD D1"});
    EXPECT_EQ(FirstDifference(ReadFileBytes(dir_ / "dos.img"), before, {}), "");
    const VolcatRun run = RunVolcat(dir_.path(), {"--delete", "/D1", "dos.img"});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(ReadFileBytes(dir_ / "dos.img"), before);
}

// The disk AO-DOS's panel left after a delete, its copy stale: --usage names
// that as a note, and VOLCAT writes on, the copy made whole again.
TEST_F(AodosJudge, VolcatWritesOnWhereThePanelDeleted) {
    ASSERT_EQ(RunVolcat(dir_.path(), {"--new", "AO-DOS", "dos.img"}).exitCode, 0);
    Volcat({"--add", "K1.BIN", "--add", "K2.BIN"}, "dos.img");
    Aodos("dos.img", {"ar2key 070"});
    std::string disk = ReadFileBytes(dir_ / "dos.img");
    ASSERT_NE(disk.substr(0, 10 * kBlock), disk.substr(10 * kBlock, 10 * kBlock)) << "the copy was rewritten";
    const VolcatRun usage = RunVolcat(dir_.path(), {"--usage", "dos.img"});
    EXPECT_EQ(usage.exitCode, 0) << usage.out;
    EXPECT_NE(usage.out.find("note: the catalogue copy in blocks 10-19 predates a delete"), std::string::npos)
        << usage.out;
    Volcat({"--add", "F513.BIN"}, "dos.img");
    disk = ReadFileBytes(dir_ / "dos.img");
    EXPECT_EQ(disk.substr(0, 10 * kBlock), disk.substr(10 * kBlock, 10 * kBlock));
}

// AO-DOS's panel lists what VOLCAT wrote: its files with their lengths, and a directory.
TEST_F(AodosJudge, ItsPanelListsWhatVolcatWrote) {
    ASSERT_EQ(RunVolcat(dir_.path(), {"--new", "AO-DOS", "disk.img"}).exitCode, 0);
    Volcat({"--add", "F513.BIN", "--add", "F1.BIN"}, "disk.img");
    Volcat({"--mkdir", "/GAMES"}, "disk.img");
    const std::string screen = Aodos("disk.img", {});
    for (const char* shown : {"F513.BIN", "F1.BIN", "GAMES"}) EXPECT_NE(screen.find(shown), std::string::npos) << shown;
}

}  // namespace
}  // namespace volcat::test
