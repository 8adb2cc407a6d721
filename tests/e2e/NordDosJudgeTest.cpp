// NORD-BK10 2.11 itself as the judge of the NORD editor: for each change, the DOS
// makes it on one copy of a disk (in drive B of a BK-0010 in the headless
// emulator) and VOLCAT on another, and the two images must be equal byte for
// byte: catalogue, header words, the catalogue's copy and the data blocks. NORD
// writes a file from memory through its EMT 36, so that the rest of its last
// block is zero, as VOLCAT writes it. Skipped where ../shared is absent.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/BkEmulator.h"
#include "support/NordDisks.h"
#include "support/TempDir.h"
#include "support/VolcatRunner.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint16_t kFirstData = 001000;
// Below the BK-0010's screen memory at 040000.
constexpr std::uint16_t kSecondData = 020000;

std::string Word(std::uint16_t value) { return std::string{static_cast<char>(value & 0377), static_cast<char>(value >> 8)}; }

std::string Octal(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%o", value);
    return text;
}

// NORD loses keys typed fast: one key at a time, 12 frames apart.
std::string Keys(const std::string& text) {
    std::string script;
    for (const char c : text) script += "key " + Octal(static_cast<unsigned char>(c)) + "\nrun 12\n";
    return script;
}

// Boots NORD from a.bkd (a copy of NORDBK10.bkd), b.bkd in drive B, and shows
// drive B on the panel.
std::string Boot() {
    return "conf bk10fdd\ndisk 0 a.bkd\ndisk 1 b.bkd\nrun 100\ntype S160000\\n\nrun 700\nkey 040\nrun 300\nkey 040\n"
           "waittext 0Menu 600\nkey 0220\nrun 50\nkey 0220\nrun 100\nar2key 0102\nrun 100\n";
}

// Bytes of a file to write: every one differs from its neighbours.
std::string Data(std::size_t length, unsigned seed) {
    std::string data(length, '\0');
    for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<char>((i * 13 + seed) & 0377);
    return data;
}

struct FileWrite {
    std::string name;
    std::size_t length = 0;
};

// Quits to the monitor and has NORD's EMT 36 write the files from memory into
// the panel's directory: a block at 0320 (2 = write, address, length, the name
// padded to 16) for each, then MOV #320,R1; EMT 36; MOV #400,R1; EMT 36; BR .
std::string WriteFromMemory(const fs::path& folder, const std::vector<FileWrite>& files) {
    std::string blocks;
    std::string program;
    std::string script = "ar2key 071\nrun 200\n";
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::uint16_t address = i == 0 ? kFirstData : kSecondData;
        const std::uint16_t block = i == 0 ? 0320 : 0400;
        const std::string data = Data(files[i].length, static_cast<unsigned>(i + 1));
        const std::string dataFile = "data" + std::to_string(i) + ".bin";
        const std::string blockFile = "block" + std::to_string(i) + ".bin";
        // EMT 36 writes whole words: an odd length takes the byte after the file
        // in memory along, zero here as the host file has none.
        WriteFileBytes(folder / dataFile, data + std::string(data.size() % 2, '\0'));
        std::string name = files[i].name;
        name.resize(16, ' ');
        WriteFileBytes(folder / blockFile, Word(2) + Word(address) + Word(static_cast<std::uint16_t>(data.size())) + name);
        script += "poke " + Octal(address) + " " + dataFile + "\npoke " + Octal(block) + " " + blockFile + "\n";
        program += Word(012701) + Word(block) + Word(0104036);
    }
    WriteFileBytes(folder / "program.bin", program + Word(0777));
    return script + "poke 30000 program.bin\n" + Keys("S30000") + "key 012\nrun 600\n";
}

// The host files VOLCAT adds: the same bytes. EMT 36 keeps the address the file
// was written from as its load address: the second file's is given with --address.
void HostFiles(const fs::path& folder, const std::vector<FileWrite>& files) {
    for (std::size_t i = 0; i < files.size(); ++i)
        WriteFileBytes(folder / ("host" + std::to_string(i)), Data(files[i].length, static_cast<unsigned>(i + 1)));
}

struct JudgeCase {
    std::string what;
    // Keys on NORD's panel before the change (into a directory).
    std::string panel;
    // Files NORD writes from memory, or else the panel's keys that make the change.
    std::vector<FileWrite> files;
    std::string keys;
    // VOLCAT's runs, one change each; "host0" names the first file's bytes.
    std::vector<std::vector<std::string>> runs;
};

bool JudgeAvailable() { return BkEmulatorPresent() && fs::exists(BkSample("NORDBK10.bkd")); }

// The DOS on one copy of disk, VOLCAT on another: equal images.
void Judge(const JudgeCase& change, const DiskBuilder& disk) {
    SCOPED_TRACE(change.what);
    TempDir dos;
    fs::copy_file(BkSample("NORDBK10.bkd"), dos / "a.bkd");
    disk.writeTo(dos / "b.bkd");
    std::string script = Boot() + change.panel;
    script += change.files.empty() ? change.keys : WriteFromMemory(dos.path(), change.files);
    script += "run 100\ndetach 1\ndetach 0\n";
    ASSERT_TRUE(RunBkEmulator(dos.path(), script)) << "the emulator failed";

    TempDir volcat;
    disk.writeTo(volcat / "b.bkd");
    HostFiles(volcat.path(), change.files);
    for (std::vector<std::string> run : change.runs) {
        run.push_back("b.bkd");
        const VolcatRun result = RunVolcat(volcat.path(), run);
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }
    const std::string made = ReadFileBytes(dos / "b.bkd");
    const std::string written = ReadFileBytes(volcat / "b.bkd");
    ASSERT_EQ(made.size(), written.size());
    EXPECT_NE(made, std::string(disk.bytes().begin(), disk.bytes().end())) << "NORD changed nothing";
    for (std::size_t block = 0; block * kDiskBlock < made.size(); ++block)
        if (made.compare(block * kDiskBlock, kDiskBlock, written, block * kDiskBlock, kDiskBlock) != 0) {
            ADD_FAILURE() << "block " << block << " differs";
            break;
        }
}

std::vector<std::string> Add(const std::string& name, const std::string& into = "/") {
    return {"--add", "host0", "--as", name, "--into", into};
}

const std::string kDown = "key 033\nrun 12\n";
const std::string kIntoDirectory = "key 012\nrun 100\n";
const std::string kDelete = "ar2key 060\nrun 50\nar2key 061\nrun 100\n";
std::string Mkdir(const std::string& name) { return "ar2key 067\nrun 50\n" + Keys("/" + name + std::string(14, ' ')) + "key 012\nrun 200\n"; }

// Files on the judge disk (holes of 3, 8 and 2 blocks, DIR first, D last).
TEST(NordDosJudge, FilesGoWhereNordPutsThem) {
    if (!JudgeAvailable()) GTEST_SKIP() << "no emulator or NORDBK10.bkd";
    const std::vector<JudgeCase> cases = {
        {"1 byte: the smallest hole, 1 block left", "", {{"E", 1}}, "", {Add("E")}},
        {"511 bytes", "", {{"E", 511}}, "", {Add("E")}},
        {"512 bytes", "", {{"E", 512}}, "", {Add("E")}},
        {"513 bytes: an exact hole", "", {{"E", 513}}, "", {Add("E")}},
        {"3 blocks: the deleted file's hole, exactly", "", {{"E", 1536}}, "", {Add("E")}},
        {"4 blocks: the 8-block hole, 4 left", "", {{"E", 2000}}, "", {Add("E")}},
        {"10 blocks: no hole, the tail", "", {{"E", 5000}}, "", {Add("E")}},
        {"into a directory", kIntoDirectory, {{"E", 700}}, "", {Add("E", "/DIR")}},
        {"a name live in another directory: no hole before it", kIntoDirectory, {{"D", 100}}, "", {Add("D", "/DIR")}},
        {"the tail, then an exact hole: the tail's blocks word reset", "", {{"T", 5000}, {"E", 600}}, "",
         {Add("T"), {"--add", "host1", "--as", "E", "--address", "020000"}}},
    };
    for (const JudgeCase& change : cases) Judge(change, NordJudgeDisk());
}

// Directories made and entries deleted on the judge disk.
TEST(NordDosJudge, DirectoriesAndDeletesAsNordMakesThem) {
    if (!JudgeAvailable()) GTEST_SKIP() << "no emulator or NORDBK10.bkd";
    const std::vector<JudgeCase> cases = {
        {"mkdir", "", {}, Mkdir("NEW"), {{"--mkdir", "/NEW"}}},
        {"mkdir in a directory", kIntoDirectory, {}, Mkdir("SUB"), {{"--mkdir", "/DIR/SUB"}}},
        {"delete a file", kDown + kDown + kDown, {}, kDelete, {{"--delete", "/C"}}},
        {"delete a directory: its entries to the root", "", {}, kDelete, {{"--delete", "/DIR"}}},
    };
    for (const JudgeCase& change : cases) Judge(change, NordJudgeDisk());
}

// The real disk: the 3-block hole before F: takes a file, 1 block left.
TEST(NordDosJudge, TheRealDiskTakesAFileAsNordPutsIt) {
    if (!JudgeAvailable()) GTEST_SKIP() << "no emulator or NORDBK10.bkd";
    const std::string sample = ReadFileBytes(BkSample("NORDBK10.bkd"));
    DiskBuilder disk(sample.size());
    disk.text(0, sample);
    Judge({"700 bytes into the root", "", {{"NEWF", 700}}, "", {Add("NEWF")}}, disk);
}

// NORD's own panel lists what VOLCAT wrote.
TEST(NordDosJudge, NordListsWhatVolcatWrote) {
    if (!JudgeAvailable()) GTEST_SKIP() << "no emulator or NORDBK10.bkd";
    TempDir dir;
    fs::copy_file(BkSample("NORDBK10.bkd"), dir / "a.bkd");
    NordJudgeDisk().writeTo(dir / "b.bkd");
    WriteFileBytes(dir / "host0", Data(5000, 1));
    for (const std::vector<std::string>& run :
         {Add("WRITTEN"), std::vector<std::string>{"--mkdir", "/MADE"}, std::vector<std::string>{"--delete", "/C"}}) {
        std::vector<std::string> arguments = run;
        arguments.push_back("b.bkd");
        ASSERT_EQ(RunVolcat(dir.path(), arguments).exitCode, 0);
    }
    const auto screen = RunBkEmulator(dir.path(), Boot() + "text\ndetach 1\ndetach 0\n");
    ASSERT_TRUE(screen);
    for (const char* shown : {"#MADE", "WRITTEN", "Used:    53 File:    10"})
        EXPECT_NE(screen->find(shown), std::string::npos) << shown << " not on\n" << *screen;
    EXPECT_NE(screen->find("C             #  1000#   144D"), std::string::npos) << *screen;
}

}  // namespace
}  // namespace volcat::test
