// What the verification of a change accepts and refuses for moves, marks and
// squeezes, on snapshots made by hand: the copy must hold exactly the change.

#include <gtest/gtest.h>

#include <string>

#include "image/CatalogItem.h"
#include "write/ChangeVerification.h"

namespace volcat::test {
namespace {

// Listed length is the byte count, so the data and the listed length always agree; the load
// address is fixed, so two files built here differ only in name, bytes and attributes.
SnapshotEntry File(const std::wstring& name, const std::string& bytes, std::int32_t attributes = 0) {
    SnapshotEntry entry;
    entry.item.name = name;
    entry.item.attributes = attributes;
    entry.item.length = static_cast<std::int32_t>(bytes.size());
    entry.item.loadAddress = 01000;
    entry.data.assign(bytes.begin(), bytes.end());
    return entry;
}

// A directory carries only its name, ATTR_DIR and the directory flag, with no data; its length is
// left at the default.
SnapshotEntry Directory(const std::wstring& name) {
    SnapshotEntry entry;
    entry.item.name = name;
    entry.item.attributes = ATTR_DIR;
    entry.directory = true;
    return entry;
}

// Every disk built here has the same image length (1600 * 512 = 819200 bytes) and 100 free blocks,
// so a test changes only the entries and the count of free areas, or patches the usage afterwards
// as the squeeze test does.
DiskSnapshot Disk(std::map<std::wstring, SnapshotEntry> entries, std::int64_t freeAreas = 2) {
    DiskSnapshot disk;
    disk.osType = OS_MKDOS;
    disk.imageLength = 1600 * 512;
    disk.entries = std::move(entries);
    disk.usage.freeBlocks = 100;
    disk.usage.freeAreas = freeAreas;
    return disk;
}

// Matches Disk's image length, so the only fields that describe a change are the ones a test sets
// afterwards (moved, marked or squeezed).
ExpectedChange Expect() {
    ExpectedChange expected;
    expected.imageLength = 1600 * 512;
    return expected;
}

// Entries live in a std::map keyed by path, so a snapshot lists them in path order and not in
// catalogue order.
TEST(ChangeVerification, ARenamedOrMovedEntryKeepsAllButItsNameAndPath) {
    const DiskSnapshot before = Disk({{L"/A", Directory(L"A")},
                                      {L"/A/X.BIN", File(L"X.BIN", "xx")},
                                      {L"/D", Directory(L"D")},
                                      {L"/D/IN", File(L"IN", "in")},
                                      {L"/Y", File(L"Y", "y")}});
    ExpectedChange renamed = Expect();
    renamed.moved = {{L"/A/X.BIN", L"/Z.BIN"}};
    const DiskSnapshot moved = Disk({{L"/A", Directory(L"A")},
                                     {L"/Z.BIN", File(L"Z.BIN", "xx")},
                                     {L"/D", Directory(L"D")},
                                     {L"/D/IN", File(L"IN", "in")},
                                     {L"/Y", File(L"Y", "y")}});
    // An empty string means the change was verified; any other result is the first difference
    // found, with its path in front.
    EXPECT_EQ(VerifyChange(before, moved, renamed), "");

    // A directory moves with what it holds.
    ExpectedChange directory = Expect();
    // Moving /D to /A/E takes /D/IN with it, so the copy must list /D/IN as /A/E/IN, with the same
    // bytes.
    directory.moved = {{L"/D", L"/A/E"}};
    EXPECT_EQ(VerifyChange(before, Disk({{L"/A", Directory(L"A")},
                                         {L"/A/X.BIN", File(L"X.BIN", "xx")},
                                         {L"/A/E", Directory(L"E")},
                                         {L"/A/E/IN", File(L"IN", "in")},
                                         {L"/Y", File(L"Y", "y")}}),
                           directory),
              "");
    // ... and nothing it held may be lost on the way, or left behind (past a
    // name that sorts between the directory and what it holds).
    EXPECT_EQ(VerifyChange(before, Disk({{L"/A", Directory(L"A")},
                                         {L"/A/X.BIN", File(L"X.BIN", "xx")},
                                         {L"/A/E", Directory(L"E")},
                                         {L"/Y", File(L"Y", "y")}}),
                           directory),
              "/D/IN: not listed where it was moved");
    // In map order "/D.2" falls between "/D" and "/D/IN", because '.' (0x2E) sorts before '/'
    // (0x2F); the /D/IN left behind is therefore not next to /D, and it must still be caught.
    DiskSnapshot withD2 = before;
    withD2.entries[L"/D.2"] = File(L"D.2", "d2");
    EXPECT_EQ(VerifyChange(withD2, Disk({{L"/A", Directory(L"A")},
                                         {L"/A/X.BIN", File(L"X.BIN", "xx")},
                                         {L"/A/E", Directory(L"E")},
                                         {L"/A/E/IN", File(L"IN", "in")},
                                         {L"/D.2", File(L"D.2", "d2")},
                                         {L"/D/IN", File(L"IN", "in")},
                                         {L"/Y", File(L"Y", "y")}}),
                           directory),
              "/D/IN: still listed where it was moved from");

    // Each case breaks the rename of /A/X.BIN to /Z.BIN in one way, paired with the message
    // VerifyChange must give for it.
    struct Case {
        const char* what;
        DiskSnapshot after;
        std::string differs;
    };
    // "another mark" shows that attributes are compared as well as bytes; "not moved" passes the
    // unchanged snapshot as the copy.
    const std::vector<Case> cases = {
        {"other bytes", Disk({{L"/A", Directory(L"A")}, {L"/Z.BIN", File(L"Z.BIN", "xy")}, {L"/D", Directory(L"D")},
                              {L"/D/IN", File(L"IN", "in")}, {L"/Y", File(L"Y", "y")}}),
         "/Z.BIN: moved, but differs from /A/X.BIN"},
        {"another mark", Disk({{L"/A", Directory(L"A")}, {L"/Z.BIN", File(L"Z.BIN", "xx", ATTR_PROTECTED)},
                               {L"/D", Directory(L"D")}, {L"/D/IN", File(L"IN", "in")}, {L"/Y", File(L"Y", "y")}}),
         "/Z.BIN: moved, but differs from /A/X.BIN"},
        {"left at the old path too", Disk({{L"/A", Directory(L"A")}, {L"/A/X.BIN", File(L"X.BIN", "xx")},
                                          {L"/Z.BIN", File(L"Z.BIN", "xx")}, {L"/D", Directory(L"D")},
                                          {L"/D/IN", File(L"IN", "in")}, {L"/Y", File(L"Y", "y")}}),
         "/A/X.BIN: still listed where it was moved from"},
        {"not moved", before, "/Z.BIN: not listed where it was moved"},
    };
    // The case's name is streamed into the failure message, so a failing row names itself.
    for (const Case& c : cases) EXPECT_EQ(VerifyChange(before, c.after, renamed), c.differs) << c.what;
}

TEST(ChangeVerification, AMarkChangesOnlyItsAttribute) {
    // /Y starts out protected, so the same snapshot can test a mark being set on /X and one being
    // cleared on /Y.
    const DiskSnapshot before = Disk({{L"/X", File(L"X", "x")}, {L"/Y", File(L"Y", "y", ATTR_PROTECTED)}});
    ExpectedChange protect = Expect();
    // Each mark gives the path, the attribute and whether it is turned on.
    protect.marked = {{L"/X", ATTR_PROTECTED, true}};
    EXPECT_EQ(VerifyChange(before, Disk({{L"/X", File(L"X", "x", ATTR_PROTECTED)}, {L"/Y", File(L"Y", "y", ATTR_PROTECTED)}}),
                           protect),
              "");
    // An unchanged copy is refused: a mark that was asked for must show in the copy.
    EXPECT_EQ(VerifyChange(before, before, protect), "/X: entry differs");
    // Another file's mark is no part of the change.
    EXPECT_EQ(VerifyChange(before, Disk({{L"/X", File(L"X", "x", ATTR_PROTECTED)}, {L"/Y", File(L"Y", "y")}}), protect),
              "/Y: entry differs");
    // A hidden mark where protection was asked for.
    EXPECT_EQ(VerifyChange(before, Disk({{L"/X", File(L"X", "x", ATTR_HIDDEN)}, {L"/Y", File(L"Y", "y", ATTR_PROTECTED)}}),
                           protect),
              "/X: entry differs");
    // Clearing a mark is verified the same way: /Y loses ATTR_PROTECTED and /X stays exactly as it
    // was.
    ExpectedChange unprotect = Expect();
    unprotect.marked = {{L"/Y", ATTR_PROTECTED, false}};
    EXPECT_EQ(VerifyChange(before, Disk({{L"/X", File(L"X", "x")}, {L"/Y", File(L"Y", "y")}}), unprotect), "");
}

TEST(ChangeVerification, ASqueezeKeepsTheFreeSpaceAndMakesNoMoreAreas) {
    // Three free areas before; a squeeze may end with fewer, or the same number, but not more.
    const DiskSnapshot before = Disk({{L"/X", File(L"X", "x")}}, 3);
    ExpectedChange squeezed = Expect();
    squeezed.squeezed = true;
    // One free area after three, with the 100 free blocks kept, is accepted.
    EXPECT_EQ(VerifyChange(before, Disk({{L"/X", File(L"X", "x")}}, 1), squeezed), "");
    EXPECT_EQ(VerifyChange(before, Disk({{L"/X", File(L"X", "x")}}, 4), squeezed),
              "squeezed: 4 free areas, more than before");
    DiskSnapshot lost = Disk({{L"/X", File(L"X", "x")}}, 1);
    lost.usage.freeBlocks = 99;
    // The copy is otherwise sound, but 99 free blocks against 100 before is refused.
    EXPECT_EQ(VerifyChange(before, lost, squeezed), "squeezed: 99 blocks free, not 100");
    // A squeeze must leave every file's bytes unchanged; one changed byte is enough to refuse it.
    EXPECT_EQ(VerifyChange(before, Disk({{L"/X", File(L"X", "y")}}, 1), squeezed), "/X: data differs");
}

}  // namespace
}  // namespace volcat::test
