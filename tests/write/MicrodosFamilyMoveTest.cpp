// Renaming, moving and marking on MKDOS, AO-DOS and NORD disks: each DOS's own
// rename writes the name field alone, MKDOS's move the directory byte alone, and
// the marks are the statuses each DOS's own command leaves. Every change read back
// through the readers and checked as a change's verification checks it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "image/ByteOrder.h"
#include "output/HostText.h"
#include "support/EditedDisk.h"
#include "support/NordDisks.h"
#include "write/AodosEditor.h"
#include "write/ChangeVerification.h"
#include "write/EditorFactory.h"
#include "write/MkdosEditor.h"

namespace volcat::test {
namespace {

constexpr std::size_t kSlot0 = 0500;
constexpr std::size_t kEntry = 24;
constexpr std::size_t kCatalogue = 10 * 512;
constexpr FileDate kToday{2026, 12, 17};

struct Format {
    const char* name;
    OsType type;
    // The disk before: A.BIN and B.BIN in the root, directory SUB holding C.BIN.
    std::function<std::vector<std::uint8_t>()> make;
};

std::unique_ptr<DiskEditor> Editor(OsType type, std::vector<std::uint8_t>& disk) {
    return CreateEditor(type, disk, kToday);
}

// A blank disk of the format with the usual entries, made by the editor itself.
std::vector<std::uint8_t> Filled(OsType type, std::vector<std::uint8_t> disk) {
    auto editor = Editor(type, disk);
    EXPECT_FALSE(editor->AddFile(L"/", File(L"A.BIN", 700, 1), false).Refused());
    EXPECT_FALSE(editor->MakeDirectory(L"/SUB").Refused());
    EXPECT_FALSE(editor->AddFile(L"/", File(L"B.BIN", 1200, 2), false).Refused());
    EXPECT_FALSE(editor->AddFile(L"/SUB", File(L"C.BIN", 300, 3), false).Refused());
    return disk;
}

std::vector<Format> Formats() {
    return {
        {"MKDOS", OS_MKDOS,
         [] {
             std::string why;
             return Filled(OS_MKDOS, *MakeBlankMkdosDisk(800, why));
         }},
        {"AO-DOS", OS_AODOS,
         [] {
             std::string why;
             return Filled(OS_AODOS, *MakeBlankAodosDisk(1600, why));
         }},
        {"NORD", OS_NORD,
         [] {
             std::vector<std::uint8_t> disk = NordJudgeDisk().bytes();
             // NORD's judge disk holds A, B (in DIR), C and D: SUB and its file come in too.
             auto editor = Editor(OS_NORD, disk);
             EXPECT_FALSE(editor->AddFile(L"/", File(L"A.BIN", 700, 1), false).Refused());
             EXPECT_FALSE(editor->MakeDirectory(L"/SUB").Refused());
             EXPECT_FALSE(editor->AddFile(L"/", File(L"B.BIN", 1200, 2), false).Refused());
             EXPECT_FALSE(editor->AddFile(L"/SUB", File(L"C.BIN", 300, 3), false).Refused());
             return disk;
         }},
    };
}

// The slot whose name field starts with name (after a directory's marker).
std::size_t SlotOf(const std::vector<std::uint8_t>& disk, const std::string& name) {
    for (std::size_t slot = 0; slot < 200; ++slot) {
        const std::size_t at = kSlot0 + slot * kEntry + 2;
        for (const std::size_t from : {at, at + 1})
            if (std::equal(name.begin(), name.end(), disk.begin() + static_cast<std::ptrdiff_t>(from)) &&
                disk[from + name.size()] == ' ' && disk[kSlot0 + slot * kEntry] != 0377)
                return slot;
    }
    ADD_FAILURE() << name << " not in the catalogue";
    return 0;
}

// The bytes that differ, as offsets into the disk (a copy in blocks 10-19 counted as its original).
std::vector<std::size_t> Differences(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                                     bool copied) {
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) {
            const bool inCopy = copied && i >= kCatalogue && i < 2 * kCatalogue;
            const std::size_t original = inCopy ? i - kCatalogue : i;
            if (std::find(offsets.begin(), offsets.end(), original) == offsets.end()) offsets.push_back(original);
        }
    return offsets;
}

void ExpectVerified(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& after,
                    const ExpectedChange& expected) {
    ExpectedChange change = expected;
    change.imageLength = static_cast<std::int64_t>(before.size());
    EXPECT_EQ(VerifyChange(SnapshotOfBytes(before), SnapshotOfBytes(after), change), "");
}

// A rename in place writes the name field of the entry's slot and nothing else
// but the catalogue's copy; what the directory holds goes with a renamed directory.
TEST(MicrodosFamilyMove, RenamesInPlaceWritingTheNameFieldOnly) {
    for (const Format& format : Formats()) {
        SCOPED_TRACE(format.name);
        const bool copied = format.type != OS_MKDOS;
        for (const auto& [from, to, old, name] :
             std::vector<std::tuple<std::wstring, std::wstring, std::string, std::wstring>>{
                 {L"/A.BIN", L"/", "A.BIN", L"LONGER-NAME.X"},
                 {L"/B.BIN", L"/", "B.BIN", L"Q"},
                 {L"/SUB", L"/", "SUB", L"S2"},
                 {L"/SUB/C.BIN", L"/SUB", "C.BIN", L"c.txt"}}) {
            std::vector<std::uint8_t> disk = format.make();
            const std::vector<std::uint8_t> before = disk;
            const std::size_t slot = SlotOf(disk, old);
            auto editor = Editor(format.type, disk);
            const EditResult result = editor->Move(from, to, name);
            ASSERT_FALSE(result.Refused()) << result.refusal;
            const std::wstring path = (to == L"/" ? L"" : to) + L"/" + name;
            EXPECT_EQ(result.path, path);
            ASSERT_EQ(result.moved.size(), 1u);
            EXPECT_EQ(result.moved[0], std::make_pair(from, path));
            const std::size_t field = kSlot0 + slot * kEntry + 2;
            for (const std::size_t offset : Differences(before, disk, copied))
                EXPECT_TRUE(offset >= field && offset < field + 14) << "byte " << offset << " changed";
            ExpectedChange expected;
            expected.moved = result.moved;
            ExpectVerified(before, disk, expected);
            EXPECT_FALSE(editor->Find(from));
            ASSERT_TRUE(editor->Find(path));
            EXPECT_EQ(editor->Find(path)->directory, old == "SUB");
        }
    }
}

// MKDOS's panel moves a file or a directory to another directory: only the
// entry's directory byte changes; a directory keeps its number and what it holds.
TEST(MicrodosFamilyMove, MkdosMovesWithTheDirectoryByteOnly) {
    const std::vector<std::uint8_t> start = Formats()[0].make();
    for (const auto& [from, into, name, path] : std::vector<std::tuple<std::wstring, std::wstring, std::wstring, std::wstring>>{
             {L"/A.BIN", L"/SUB", L"A.BIN", L"/SUB/A.BIN"},
             {L"/SUB/C.BIN", L"/", L"C.BIN", L"/C.BIN"},
             {L"/SUB/C.BIN", L"/INNER", L"D.BIN", L"/INNER/D.BIN"},
             {L"/SUB", L"/INNER", L"SUB", L"/INNER/SUB"}}) {
        std::vector<std::uint8_t> disk = start;
        auto editor = Editor(OS_MKDOS, disk);
        ASSERT_FALSE(editor->MakeDirectory(L"/INNER").Refused());
        const std::vector<std::uint8_t> before = disk;
        const EditResult result = editor->Move(from, into, name);
        ASSERT_FALSE(result.Refused()) << result.refusal;
        EXPECT_EQ(result.path, path);
        const std::vector<std::size_t> changed = Differences(before, disk, false);
        const bool renamed = from.ends_with(name) == false;
        if (!renamed) {
            ASSERT_EQ(changed.size(), 1u);
            EXPECT_EQ((changed[0] - kSlot0) % kEntry, 1u) << "not the directory byte";
        }
        ExpectedChange expected;
        expected.moved = result.moved;
        ExpectVerified(before, disk, expected);
    }
}

// What each refuses, with the reason; the refusal's bytes are thrown away.
TEST(MicrodosFamilyMove, RefusesWithTheReason) {
    struct Case {
        const char* format;
        std::wstring path, into, name;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"*", L"/A.BIN", L"/", L"B.BIN", "/B.BIN exists"},
        {"*", L"/A.BIN", L"/", L"A.BIN", "nothing to change"},
        {"*", L"/NONE", L"/", L"X", "/NONE does not exist"},
        {"*", L"/A.BIN", L"/NONE", L"A.BIN", "/NONE does not exist"},
        {"*", L"/A.BIN", L"/B.BIN", L"A.BIN", "/B.BIN is not a directory"},
        {"*", L"/A.BIN", L"/", L"FIFTEEN-LETTERS", "does not fit"},
        {"*", L"/A.BIN", L"/", L"A/B", "does not fit"},
        {"*", L"/", L"/", L"X", "the root cannot be moved"},
        {"MKDOS", L"/SUB", L"/SUB", L"SUB", "cannot go into itself"},
        {"MKDOS", L"/SUB", L"/", L"FOURTEEN-CHARS", "directory names are at most 13"},
        {"AO-DOS", L"/A.BIN", L"/SUB", L"A.BIN", "AO-DOS cannot move an entry to another directory"},
        {"NORD", L"/A.BIN", L"/SUB", L"A.BIN", "NORD cannot move an entry to another directory"},
        {"NORD", L"/A.BIN", L"/", L"X:", "would read the entry as something else"},
    };
    for (const Format& format : Formats())
        for (const Case& c : cases) {
            if (std::string(c.format) != "*" && c.format != std::string(format.name)) continue;
            SCOPED_TRACE(std::string(format.name) + " " + EncodeUtf8(c.path) + " -> " + EncodeUtf8(c.name));
            std::vector<std::uint8_t> disk = format.make();
            const EditResult result = Editor(format.type, disk)->Move(c.path, c.into, c.name);
            ASSERT_TRUE(result.Refused());
            EXPECT_NE(result.refusal.find(c.says), std::string::npos) << result.refusal;
        }
}

// AO-DOS's REN refuses a protected file; MKDOS's and NORD's rename take one.
TEST(MicrodosFamilyMove, AProtectedFileIsRenamedWhereItsDosRenamesOne) {
    for (const Format& format : Formats()) {
        SCOPED_TRACE(format.name);
        std::vector<std::uint8_t> disk = format.make();
        auto editor = Editor(format.type, disk);
        ASSERT_FALSE(editor->SetMark(L"/A.BIN", FileMark::kProtected, true).Refused());
        const EditResult result = editor->Move(L"/A.BIN", L"/", L"Z.BIN");
        EXPECT_EQ(result.Refused(), format.type == OS_AODOS) << result.refusal;
        if (result.Refused()) {
            EXPECT_NE(result.refusal.find("protected"), std::string::npos) << result.refusal;
        }
    }
}

// Each DOS's own mark commands, as the status byte they leave: MKDOS's "prOt"
// and NORD's Prot key toggle 0 and 1; AO-DOS's ATTRIB P sets bit 0, ATTRIB H
// bits 0 and 1, ATTRIB - clears both.
TEST(MicrodosFamilyMark, LeavesTheStatusEachDosLeaves) {
    struct Case {
        const char* format;
        std::uint8_t before;
        FileMark mark;
        bool on;
        int after;  // -1: refused
        std::string says;
    };
    constexpr FileMark P = FileMark::kProtected;
    constexpr FileMark H = FileMark::kHidden;
    const std::vector<Case> cases = {
        {"MKDOS", 0, P, true, 1, ""},
        {"MKDOS", 1, P, false, 0, ""},
        {"MKDOS", 1, P, true, 1, ""},
        {"MKDOS", 0, P, false, 0, ""},
        {"MKDOS", 0, H, true, -1, "MKDOS has no hidden mark"},
        {"MKDOS", 3, P, true, -1, "not observed"},
        {"NORD", 0, P, true, 1, ""},
        {"NORD", 1, P, false, 0, ""},
        {"NORD", 4, P, true, -1, "not observed"},
        {"NORD", 4, P, false, -1, "not observed"},
        {"NORD", 0, H, true, -1, "NORD has no hidden mark"},
        {"AO-DOS", 0, P, true, 1, ""},
        {"AO-DOS", 1, P, false, 0, ""},
        {"AO-DOS", 1, P, true, 1, ""},
        {"AO-DOS", 1, H, true, 3, ""},
        {"AO-DOS", 0, H, true, -1, "protect it first"},
        {"AO-DOS", 3, H, false, 1, ""},
        {"AO-DOS", 3, P, false, -1, "clear the hidden mark first"},
        {"AO-DOS", 3, H, true, 3, ""},
        {"AO-DOS", 2, H, false, 0, ""},
        {"AO-DOS", 2, P, true, 3, ""},
        {"AO-DOS", 2, P, false, 2, ""},
        {"AO-DOS", 4, P, true, -1, "not observed"},
    };
    for (const Format& format : Formats())
        for (const Case& c : cases) {
            if (c.format != std::string(format.name)) continue;
            SCOPED_TRACE(std::string(c.format) + " status " + std::to_string(c.before) + (c.on ? " +" : " -") +
                         (c.mark == P ? "p" : "h"));
            std::vector<std::uint8_t> disk = format.make();
            const std::size_t slot = SlotOf(disk, "B.BIN");
            const std::size_t status = kSlot0 + slot * kEntry;
            disk[status] = c.before;
            if (format.type != OS_MKDOS) disk[status + kCatalogue] = c.before;
            const std::vector<std::uint8_t> before = disk;
            auto editor = Editor(format.type, disk);
            const EditResult result = editor->SetMark(L"/B.BIN", c.mark, c.on);
            if (c.after < 0) {
                ASSERT_TRUE(result.Refused());
                EXPECT_NE(result.refusal.find(c.says), std::string::npos) << result.refusal;
                continue;
            }
            ASSERT_FALSE(result.Refused()) << result.refusal;
            EXPECT_EQ(result.path, L"/B.BIN");
            EXPECT_EQ(disk[status], c.after);
            const std::vector<std::size_t> changed = Differences(before, disk, format.type != OS_MKDOS);
            EXPECT_EQ(changed.size(), c.after == c.before ? 0u : 1u);
            ASSERT_FALSE(editor->Plan().empty());
            if (c.after == c.before) {
                EXPECT_NE(editor->Plan().back().find("already"), std::string::npos);
            }
            ExpectedChange expected;
            expected.marked.push_back({L"/B.BIN", c.mark == P ? ATTR_PROTECTED : ATTR_HIDDEN, c.on});
            ExpectVerified(before, disk, expected);
        }
}

// Only a file carries a mark.
TEST(MicrodosFamilyMark, RefusesADirectoryAndWhatIsNotThere) {
    for (const Format& format : Formats()) {
        SCOPED_TRACE(format.name);
        std::vector<std::uint8_t> disk = format.make();
        auto editor = Editor(format.type, disk);
        EXPECT_NE(editor->SetMark(L"/SUB", FileMark::kProtected, true).refusal.find("is a directory"), std::string::npos);
        EXPECT_NE(editor->SetMark(L"/NONE", FileMark::kProtected, true).refusal.find("does not exist"), std::string::npos);
    }
}

// A mark already as asked writes nothing, not even AO-DOS's stale copy of the catalogue.
TEST(MicrodosFamilyMark, AMarkAlreadySetWritesNothing) {
    std::vector<std::uint8_t> disk = Formats()[1].make();
    disk[kCatalogue + 0500 + 2] ^= 1;  // the copy made stale, as AO-DOS's panel delete leaves it
    const std::vector<std::uint8_t> before = disk;
    EXPECT_FALSE(Editor(OS_AODOS, disk)->SetMark(L"/A.BIN", FileMark::kHidden, false).Refused());
    EXPECT_EQ(disk, before);
}

// Inside a NORD logical disk: its own catalogue changes, its entry in the outer
// disk stays; an entry goes neither out of it nor into it.
TEST(MicrodosFamilyMove, RenamesAndMarksInsideANordLogicalDisk) {
    std::vector<MicrodosRecord> records = NordJudgeRecords();
    records.back() = {0, 0, L"G:", 43, 200, 01000, 0};
    records.push_back(NordTail(243));
    DiskBuilder built(400 * kDiskBlock);
    NordCatalogue(built, records, 400, 20);
    NordCatalogue(built, {NordDirectory(1, 0, L"SUB", 53), {0, 1, L"X", 53, 2, 01000, 700}, NordTail(55)}, 243, 53, 43);
    const std::vector<std::uint8_t> start = built.bytes();

    std::vector<std::uint8_t> disk = start;
    auto editor = Editor(OS_NORD, disk);
    const EditResult renamed = editor->Move(L"/G:/SUB/X", L"/G:/SUB", L"Y");
    ASSERT_FALSE(renamed.Refused()) << renamed.refusal;
    EXPECT_EQ(renamed.path, L"/G:/SUB/Y");
    ExpectedChange moved;
    moved.moved = renamed.moved;
    ExpectVerified(start, disk, moved);
    // Blocks 0-19 of the outer disk stay: the logical disk's catalogue is its own.
    EXPECT_TRUE(std::equal(start.begin(), start.begin() + 2 * kCatalogue, disk.begin()));

    const std::vector<std::uint8_t> before = disk;
    ASSERT_FALSE(editor->SetMark(L"/G:/SUB/Y", FileMark::kProtected, true).Refused());
    ExpectedChange marked;
    marked.marked.push_back({L"/G:/SUB/Y", ATTR_PROTECTED, true});
    ExpectVerified(before, disk, marked);

    EXPECT_NE(editor->Move(L"/G:/SUB/Y", L"/", L"Y").refusal.find("moves only within its own disk"), std::string::npos);
    EXPECT_NE(editor->Move(L"/A", L"/G:", L"A").refusal.find("moves only within its own disk"), std::string::npos);
    EXPECT_NE(editor->Move(L"/G:", L"/", L"H:").refusal.find("logical disk"), std::string::npos);
}

// Find answers the entry in the disk's own letter case, directories and logical disks as directories.
TEST(MicrodosFamilyFind, FindsEntriesAsTheListingNamesThem) {
    for (const Format& format : Formats()) {
        SCOPED_TRACE(format.name);
        std::vector<std::uint8_t> disk = format.make();
        auto editor = Editor(format.type, disk);
        for (const auto& [path, found, directory] : std::vector<std::tuple<std::wstring, bool, bool>>{
                 {L"/", true, true}, {L"", true, true}, {L"/SUB", true, true}, {L"/SUB/C.BIN", true, false},
                 {L"/A.BIN", true, false}, {L"/a.bin", false, false}, {L"/SUB/NONE", false, false},
                 {L"/A.BIN/X", false, false}}) {
            const auto entry = editor->Find(path);
            EXPECT_EQ(entry.has_value(), found) << EncodeUtf8(path);
            if (!entry) continue;
            EXPECT_EQ(entry->directory, directory) << EncodeUtf8(path);
            EXPECT_EQ(entry->path, path.empty() ? L"/" : path);
        }
    }
}

}  // namespace
}  // namespace volcat::test
