// MKDOS 2.10, AO-DOS 2.10 and NORD-BK10 2.11 themselves, in the headless
// emulator, as the judges of a rename, a move and a mark: each case has the DOS
// make the change on one copy of a disk (in drive B) with its own keys or
// commands, and VOLCAT's editor the same change on another, both ways where the
// change has an inverse; the two images must be equal whole. Skipped where
// ../shared is absent.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/BkEmulator.h"
#include "support/EditedDisk.h"
#include "support/NordDisks.h"
#include "support/TempDir.h"
#include "write/AodosEditor.h"
#include "write/EditorFactory.h"
#include "write/MkdosEditor.h"

namespace volcat::test {
namespace {

namespace fs = std::filesystem;

using Disk = std::vector<std::uint8_t>;
using Change = std::function<EditResult(DiskEditor&)>;

struct Dos {
    const char* name;
    OsType type;
    const char* systemDisk;
    // Boots the DOS from a.bkd with b.img in drive B, shown on its panel or its prompt.
    std::string boot;
};

const Dos kMkdos = {"MKDOS", OS_MKDOS, "MKDOS210.bkd",
                    "disk 0 a.bkd\ndisk 1 b.img\nrun 500\nautofont\nkey 027\nrun 10\ntype B\nrun 300\n"};
const Dos kAodos = {"AO-DOS", OS_AODOS, "AODOS210.bkd",
                    "disk 0 a.bkd\ndisk 1 b.img\nrun 700\nautofont\ntype B:\\n\nrun 100\n"};
// NORD needs a BK-0010; the first key after its start is lost, and АР2+B shows drive B.
const Dos kNord = {"NORD", OS_NORD, "NORDBK10.bkd",
                   "conf bk10fdd\ndisk 0 a.bkd\ndisk 1 b.img\nrun 100\ntype S160000\\n\nrun 700\nkey 040\nrun 300\n"
                   "key 040\nwaittext 0Menu 600\nkey 0220\nrun 50\nkey 0220\nrun 100\nar2key 0102\nrun 100\n"};

// One key at a time, 12 frames apart: NORD loses keys typed faster.
std::string Keys(const std::string& text) {
    std::string script;
    for (const char c : text) script += "key " + std::to_string((static_cast<unsigned char>(c) >> 6) & 7) +
                                        std::to_string((static_cast<unsigned char>(c) >> 3) & 7) +
                                        std::to_string(c & 7) + "\nrun 12\n";
    return script;
}
// An AO-DOS command line.
std::string Command(const std::string& line) { return "type " + line + "\\n\nrun 500\n"; }

const std::string kDown = "key 033\nrun 50\n";
const std::string kEnter = "key 012\nrun 400\n";
// MKDOS's panel: АР2+6 renames the entry under the cursor, АР2+4 moves it (the
// field typed over from its start), АР2+9 then "Commands", "prOt" and ENTER to
// confirm toggles its protection.
std::string MkdosRename(const std::string& typed) { return "ar2key 066\nrun 200\n" + Keys(typed) + kEnter; }
std::string MkdosMove(const std::string& typed) { return "ar2key 064\nrun 200\n" + Keys(typed) + kEnter; }
const std::string kMkdosProtect = "ar2key 071\nrun 200\nkey 010\nrun 100\nkey 012\nrun 300\n" + kEnter;
// NORD's panel: АР2+4 Rename (typed over the name field), АР2+0 then 3 Prot.
std::string NordRename(const std::string& typed) { return "ar2key 064\nrun 100\n" + Keys(typed) + "key 012\nrun 300\n"; }
const std::string kNordProtect = "ar2key 060\nrun 50\nar2key 063\nrun 200\n";

struct JudgeCase {
    std::string what;
    const Dos* dos;
    // The disk before the change.
    std::function<Disk()> disk;
    std::string keys;
    Change change;
};

void PrintTo(const JudgeCase& c, std::ostream* out) { *out << c.dos->name << ": " << c.what; }

std::unique_ptr<DiskEditor> Editor(OsType type, Disk& disk) { return CreateEditor(type, disk, FileDate{2026, 12, 17}); }

// A blank disk made by VOLCAT, then changed by its editor.
Disk Made(OsType type, Disk disk, const std::vector<Change>& changes) {
    auto editor = Editor(type, disk);
    for (const Change& change : changes) {
        const EditResult result = change(*editor);
        EXPECT_FALSE(result.Refused()) << result.refusal;
    }
    return disk;
}

Change Add(std::wstring into, std::wstring name, std::size_t length, std::uint8_t seed) {
    return [=](DiskEditor& editor) { return editor.AddFile(into, File(name, length, seed), false); };
}
Change Mkdir(std::wstring path) {
    return [=](DiskEditor& editor) { return editor.MakeDirectory(path); };
}
Change Move(std::wstring path, std::wstring into, std::wstring name) {
    return [=](DiskEditor& editor) { return editor.Move(path, into, name); };
}
Change Mark(std::wstring path, FileMark mark, bool on) {
    return [=](DiskEditor& editor) { return editor.SetMark(path, mark, on); };
}

// MKDOS: SUB, then K1.BIN and K2.BIN on its panel (directories first); D2 after SUB where asked.
Disk MkdosDisk(bool secondDirectory, bool protectK1) {
    std::string why;
    std::vector<Change> changes = {Add(L"/", L"K1.BIN", 1000, 1), Mkdir(L"/SUB"), Add(L"/", L"K2.BIN", 2000, 2),
                                   Add(L"/SUB", L"K3.BIN", 300, 3)};
    if (secondDirectory) changes.push_back(Mkdir(L"/D2"));
    if (protectK1) changes.push_back(Mark(L"/K1.BIN", FileMark::kProtected, true));
    return Made(OS_MKDOS, *MakeBlankMkdosDisk(1600, why), changes);
}

Disk AodosDisk(std::uint8_t k1Status) {
    std::string why;
    std::vector<Change> changes = {Add(L"/", L"K1.BIN", 1000, 1), Mkdir(L"/SUB"), Add(L"/", L"K2.BIN", 2000, 2),
                                   Add(L"/SUB", L"K3.BIN", 300, 3)};
    if (k1Status & 1) changes.push_back(Mark(L"/K1.BIN", FileMark::kProtected, true));
    if (k1Status & 2) changes.push_back(Mark(L"/K1.BIN", FileMark::kHidden, true));
    return Made(OS_AODOS, *MakeBlankAodosDisk(1600, why), changes);
}

// NORD: one entry first on its panel (a file or a directory), then a file.
Disk NordDisk(bool directoryFirst, std::uint8_t status) {
    std::vector<MicrodosRecord> records;
    if (directoryFirst)
        records = {NordDirectory(1, 0, L"DIR", 20), {0, 1, L"IN.BIN", 20, 2, 01000, 700}};
    else
        records = {{status, 0, L"FIRST.BIN", 20, 2, 01000, 700}};
    records.push_back({0, 0, L"LAST", 22, 3, 01000, 1500});
    records.push_back(NordTail(25));
    DiskBuilder disk(1600 * kDiskBlock);
    for (std::size_t i = 20 * kDiskBlock; i < 25 * kDiskBlock; ++i) disk.byte(i, static_cast<std::uint8_t>(i * 7 + 3));
    return NordCatalogue(disk, records, 1600, 20).bytes();
}

std::vector<JudgeCase> Cases() {
    return {
        {"a file renamed to a shorter name", &kMkdos, [] { return MkdosDisk(false, false); },
         kDown + MkdosRename("Q     "), Move(L"/K1.BIN", L"/", L"Q")},
        {"a directory renamed", &kMkdos, [] { return MkdosDisk(false, false); }, MkdosRename("NEWSUB"),
         Move(L"/SUB", L"/", L"NEWSUB")},
        {"a file moved into a directory", &kMkdos, [] { return MkdosDisk(false, false); },
         kDown + MkdosMove("B:\\SUB"), Move(L"/K1.BIN", L"/SUB", L"K1.BIN")},
        {"a directory moved into another, what it holds with it", &kMkdos, [] { return MkdosDisk(true, false); },
         MkdosMove("B:\\D2"), Move(L"/SUB", L"/D2", L"SUB")},
        {"a protected file renamed", &kMkdos, [] { return MkdosDisk(false, true); },
         kDown + MkdosRename("NEW.BIN"), Move(L"/K1.BIN", L"/", L"NEW.BIN")},
        {"a file protected", &kMkdos, [] { return MkdosDisk(false, false); }, kDown + kMkdosProtect,
         Mark(L"/K1.BIN", FileMark::kProtected, true)},
        {"a file unprotected", &kMkdos, [] { return MkdosDisk(false, true); }, kDown + kMkdosProtect,
         Mark(L"/K1.BIN", FileMark::kProtected, false)},

        {"a file renamed", &kAodos, [] { return AodosDisk(0); }, Command("REN K1.BIN NEW.BIN"),
         Move(L"/K1.BIN", L"/", L"NEW.BIN")},
        {"a file renamed to a shorter name", &kAodos, [] { return AodosDisk(0); }, Command("REN K2.BIN Q"),
         Move(L"/K2.BIN", L"/", L"Q")},
        {"a directory renamed", &kAodos, [] { return AodosDisk(0); }, Command("REN SUB NEWSUB"),
         Move(L"/SUB", L"/", L"NEWSUB")},
        {"a file protected", &kAodos, [] { return AodosDisk(0); }, Command("ATTRIB P K1.BIN"),
         Mark(L"/K1.BIN", FileMark::kProtected, true)},
        {"a file unprotected", &kAodos, [] { return AodosDisk(1); }, Command("ATTRIB - K1.BIN"),
         Mark(L"/K1.BIN", FileMark::kProtected, false)},
        {"a protected file hidden", &kAodos, [] { return AodosDisk(1); }, Command("ATTRIB H K1.BIN"),
         Mark(L"/K1.BIN", FileMark::kHidden, true)},
        {"a hidden file shown again, still protected", &kAodos, [] { return AodosDisk(3); },
         Command("ATTRIB - K1.BIN") + Command("ATTRIB P K1.BIN"), Mark(L"/K1.BIN", FileMark::kHidden, false)},

        {"a file renamed", &kNord, [] { return NordDisk(false, 0); }, NordRename("NEW.BIN  "),
         Move(L"/FIRST.BIN", L"/", L"NEW.BIN")},
        // NORD's field holds the directory's marker first: the name is typed after it.
        {"a directory renamed", &kNord, [] { return NordDisk(true, 0); }, NordRename("\031SUBDIR"),
         Move(L"/DIR", L"/", L"SUBDIR")},
        {"a protected file renamed", &kNord, [] { return NordDisk(false, 1); }, NordRename("NEW.BIN  "),
         Move(L"/FIRST.BIN", L"/", L"NEW.BIN")},
        {"a file protected", &kNord, [] { return NordDisk(false, 0); }, kNordProtect,
         Mark(L"/FIRST.BIN", FileMark::kProtected, true)},
        {"a file unprotected", &kNord, [] { return NordDisk(false, 1); }, kNordProtect,
         Mark(L"/FIRST.BIN", FileMark::kProtected, false)},
    };
}

class FamilyJudge : public ::testing::TestWithParam<JudgeCase> {};

TEST_P(FamilyJudge, LeavesTheDiskAsTheDosDoes) {
    const JudgeCase& c = GetParam();
    if (!BkEmulatorPresent() || !fs::exists(BkSample(c.dos->systemDisk)))
        GTEST_SKIP() << "no emulator or no " << c.dos->systemDisk << " in ../shared";
    const Disk before = c.disk();
    TempDir dir;
    fs::copy_file(BkSample(c.dos->systemDisk), dir / "a.bkd");
    WriteFileBytes(dir / "b.img", std::string(before.begin(), before.end()));
    ASSERT_TRUE(RunBkEmulator(dir.path(), c.dos->boot + c.keys + "detach 1\ndetach 0\n")) << "the emulator failed";
    const std::string dos = ReadFileBytes(dir / "b.img");
    ASSERT_NE(dos, std::string(before.begin(), before.end())) << c.dos->name << " changed nothing";

    Disk disk = before;
    const EditResult result = c.change(*Editor(c.dos->type, disk));
    ASSERT_FALSE(result.Refused()) << result.refusal;
    const std::string volcat(disk.begin(), disk.end());
    ASSERT_EQ(dos.size(), volcat.size());
    for (std::size_t i = 0; i < dos.size(); ++i)
        if (dos[i] != volcat[i]) {
            ADD_FAILURE() << "block " << i / kDiskBlock << " byte " << i % kDiskBlock << ": " << c.dos->name << " "
                          << int{static_cast<std::uint8_t>(dos[i])} << ", VOLCAT "
                          << int{static_cast<std::uint8_t>(volcat[i])};
            break;
        }
}

INSTANTIATE_TEST_SUITE_P(EachChange, FamilyJudge, ::testing::ValuesIn(Cases()));

}  // namespace
}  // namespace volcat::test
