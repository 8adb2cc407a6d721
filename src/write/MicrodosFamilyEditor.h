#pragma once
// The catalogue editor MKDOS, AO-DOS and NORD share. Their catalogues are the
// same table of 24-byte entries; where an entry goes, how the header words move
// and what a delete leaves differ, and each DOS's own way is kept in its rules.
// The editor reads the catalogue through the readers' own decoding, finds paths,
// checks names, existence and protection, writes the data and the slots back,
// the catalogue's copy where the format keeps one, and reads what it wrote once
// more before it says the change is made.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/ByteOrder.h"
#include "readers/MicrodosEntry.h"
#include "write/DiskEditor.h"

namespace volcat {

// The lines of a plan, in the order the change makes them.
using PlanLines = std::vector<std::string>;

// Bytes written into the catalogue's blocks after its slots: what a DOS leaves
// beyond the tail (MKDOS's zeros after a delete, AO-DOS's filler). Offsets count
// from the catalogue's block 0.
struct CatalogueFill {
    std::size_t offset = 0;
    std::vector<std::uint8_t> bytes;
};

// A catalogue as every change takes it: the entries before the tail (files,
// directories, logical disks, bad-block entries and the free areas between them)
// in slot order, then the tail.
struct FamilyCatalogue {
    // The block that holds this catalogue's block 0: 0, or a logical disk's start.
    // Block numbers in entries and header words count from the outermost disk.
    std::int64_t origin = 0;
    // Words 030 and 032 as read.
    std::uint16_t counted = 0;
    std::uint16_t used = 0;
    // The block the disk ends at and its first data block.
    std::int64_t size = 0;
    std::int64_t firstData = 0;
    std::vector<MicrodosEntry> body;
    std::optional<MicrodosEntry> tail;
    // Where the last extent ends.
    std::int64_t end = 0;
    // The first run of blocks between two extents that no entry owns, described.
    std::optional<std::string> gap;
    std::vector<CatalogueFill> fills;
};

// One format's ways. Each place or delete changes the catalogue in memory and
// adds its lines to the plan, or answers why it cannot (a refusal, one line).
class MicrodosFamilyRules {
public:
    virtual ~MicrodosFamilyRules() = default;

    // "MKDOS", for refusals.
    virtual const char* DosName() const = 0;
    // The reader's own reading of an entry and of the catalogue's bounds.
    virtual MicrodosCatalogueShape Shape() const = 0;
    // Checks block 0's marks and sets size and firstData from it; answers why the
    // disk cannot be changed, or empty.
    virtual std::string ReadHeader(ByteSpan blockZero, FamilyCatalogue& catalogue) const = 0;
    // What word 032 holds for the catalogue as it stands.
    virtual std::int64_t UsedWord(const FamilyCatalogue& catalogue) const = 0;
    // The name an entry lists under (a directory's after its marker where the format has one).
    virtual std::wstring ListedName(const MicrodosEntry& entry) const;
    // A directory's name follows the 0177 marker (MKDOS, NORD).
    virtual bool MarksDirectoryNames() const { return true; }
    // Whether a path can name the entry (free areas and bad-block entries never can).
    virtual bool NamedByPath(const MicrodosEntry&) const { return true; }
    // The number a directory entry gives the entries it holds.
    virtual std::uint8_t DirectoryNumber(const MicrodosEntry& entry) const { return entry.status(); }
    virtual bool IsProtected(const MicrodosEntry& entry) const = 0;
    // The status of a new file; a refusal when the format cannot mark it protected.
    virtual std::string NewFileStatus(bool protect, std::uint8_t& status) const = 0;
    // Places file (name, directory, blocks, address, length set) as the DOS does:
    // sets its first block, and slot to where it went.
    virtual std::string PlaceFile(FamilyCatalogue& catalogue, const MicrodosEntry& file, std::wstring_view name,
                                  std::size_t& slot, PlanLines& plan) const = 0;
    // Numbers and places a directory (name and parent set) as the DOS does.
    virtual std::string PlaceDirectory(FamilyCatalogue& catalogue, MicrodosEntry directory, std::size_t& slot,
                                       PlanLines& plan) const = 0;
    // Deletes the file, or frees the file --overwrite replaces, in slot.
    virtual std::string DeleteFile(FamilyCatalogue& catalogue, std::size_t slot, std::wstring_view path,
                                   PlanLines& plan) const = 0;
    virtual std::string FreeReplacedFile(FamilyCatalogue& catalogue, std::size_t slot, std::wstring_view path,
                                         PlanLines& plan) const {
        return DeleteFile(catalogue, slot, path, plan);
    }
    // Deletes the directory in slot; a directory that holds entries is the rules' to
    // refuse, unless they move its entries to its parent.
    virtual std::string DeleteDirectory(FamilyCatalogue& catalogue, std::size_t slot, std::wstring_view path,
                                        PlanLines& plan) const = 0;
    // A directory deleted gives its entries to its parent (NORD).
    virtual bool DeleteMovesEntriesToParent() const { return false; }
    // Blocks 10-19 of the catalogue's disk hold a copy of blocks 0-9.
    virtual bool KeepsCatalogueCopy(const FamilyCatalogue& catalogue) const = 0;
    // A path may lead into a logical disk, whose catalogue is of the same format.
    virtual bool WritesIntoLogicalDisks() const { return false; }
    // Why the DOS's own rename would not give entry a new name (it has none, or
    // refuses a protected file), or empty; the rename writes the name field only.
    virtual std::string RenameRefusal(const MicrodosEntry& entry) const;
    // Why the DOS would not move entry to another directory, or empty; the move
    // writes the directory number only.
    virtual std::string MoveRefusal(const MicrodosEntry& entry) const;
    // Sets status to what the DOS's own command leaves when it sets (on) or clears
    // mark on file, or answers why that was not observed.
    virtual std::string MarkedStatus(const MicrodosEntry& file, FileMark mark, bool on, std::uint8_t& status) const;
    // The first block a directory entry keeps when a squeeze moves the data: the
    // data position where it sits (MKDOS, NORD), or the one the format gives all.
    virtual std::int64_t SqueezedDirectoryFirst(const FamilyCatalogue&, std::int64_t position) const {
        return position;
    }
    // The tail after a squeeze, which ends the extents at end: the old tail's bytes,
    // its blocks the rest of the disk where they were (MKDOS's squeezer writes its own).
    virtual MicrodosEntry SqueezedTail(const FamilyCatalogue& catalogue, const std::vector<MicrodosEntry>& body,
                                       std::int64_t end) const;
    // Why free space before a bad-block entry or a logical disk cannot stay there
    // (MKDOS's squeezer fills it with files from after it), or empty.
    virtual std::string FreeBeforeFixedEntryRefusal() const { return {}; }
    // A free entry the listing still shows (NORD's free entry with a directory's marker).
    virtual bool ListsFreeEntry(const MicrodosEntry&) const { return false; }
    // What a squeeze writes over the slots the catalogue gave up, catalogue bytes
    // from up to to (zeros unless the format fills them otherwise).
    virtual CatalogueFill SqueezedSlotsFill(std::size_t from, std::size_t to) const;
};

std::unique_ptr<DiskEditor> CreateMicrodosFamilyEditor(std::vector<std::uint8_t>& disk,
                                                       std::unique_ptr<MicrodosFamilyRules> rules);

// Closes the catalogue's holes: files move down in disk order, their blocks in
// disk with them; free entries go but one kept before a bad-block entry or a
// logical disk, which never move. Sets changed when anything moved; answers why
// the disk cannot be squeezed, or empty.
std::string SqueezeCatalogue(MutableByteSpan disk, FamilyCatalogue& catalogue, const MicrodosFamilyRules& rules,
                             PlanLines& plan, bool& changed);

// For the rules.
std::size_t SlotOffset(std::size_t slot);
std::string Blocks(std::int64_t count);
// "blocks 943-944 (2)", "block 943 (1)", "no block (at 943)".
std::string BlockRange(std::int64_t first, std::int64_t count);
// Whether an entry of the directory numbered number is in the catalogue (free areas aside).
bool HoldsEntries(const FamilyCatalogue& catalogue, const MicrodosFamilyRules& rules, std::uint8_t number,
                  std::size_t except);
// Puts entry into the body at slot; the entries from there through the tail move down one.
void InsertEntry(FamilyCatalogue& catalogue, std::size_t slot, const MicrodosEntry& entry, PlanLines& plan);
// Takes the entry in slot out of the body; the entries after it move up one.
void RemoveEntry(FamilyCatalogue& catalogue, std::size_t slot, PlanLines& plan);
// The status a DOS's protect key leaves where it turns status 0 into
// protectedStatus and back and the DOS has no hidden mark; other statuses refused.
std::string ProtectKeyStatus(const char* dos, const MicrodosEntry& file, FileMark mark, bool on,
                             std::uint8_t protectedStatus, std::uint8_t& status);
// The largest free area a file could take, the tail's rest included.
std::int64_t LargestFreeArea(const FamilyCatalogue& catalogue, const MicrodosFamilyRules& rules);

}  // namespace volcat
