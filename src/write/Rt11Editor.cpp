/*
 * Edits an RT-11 disk image held in memory, and builds blank ones. Each operation reads the home
 * block and follows the directory's segment chain into Segment and Directory copies, which
 * LoadDirectory checks before anything is used. The operation then changes those copies and any
 * file blocks, and Finish writes back only the segments marked changed before passing the plan
 * lines to Note. Files lie one after another from each segment's data start word, in entry order.
 * So adding, removing or passing entries between segments changes block addresses only through
 * those words. AddFile puts a file in the smallest empty area it fits, making room in a full
 * segment first, and Squeeze packs the files and rebuilds the chain from its first segment.
 */
#include "write/Rt11Editor.h"

#include <algorithm>
#include <array>
#include <map>
#include <span>
#include <string_view>
#include <utility>

#include "image/ByteOrder.h"
#include "readers/Radix50.h"
#include "readers/Rt11Directory.h"
#include "output/HostText.h"
#include "write/DiskSnapshot.h"

namespace volcat {

namespace {

using namespace rt11;

// The block size as size_t, so byte offsets and lengths can be computed without mixing signed and
// unsigned types.
constexpr std::size_t kBlockBytes = kBlockSize;
// A segment spans kSegmentBlocks whole blocks; LoadDirectory's refusal text calls this two blocks,
// and capacity is derived from it.
constexpr std::size_t kSegmentBytes = kSegmentBlocks * kBlockBytes;
// The end mark is one status word with kEndOfSegment set, written by StoreDirectory right after a
// segment's last entry.
constexpr std::size_t kEndMarkBytes = 2;
// Octal 0177777 is 65535, the largest value one 16-bit word holds; it bounds a file's or empty
// area's block count and every segment's data start.
constexpr std::uint16_t kMostBlocks = 0177777;
// EncodeName's limits: the base packs into two RADIX-50 words and the type into one, three
// characters to a word.
constexpr std::size_t kNameCharacters = 6;
constexpr std::size_t kTypeCharacters = 3;
// A file of this type holds a logical disk.
constexpr std::wstring_view kLogicalDiskType = L"DSK";
// A file of this type covers blocks the disk cannot hold.
constexpr std::wstring_view kBadBlockType = L"BAD";
// The name some tools give an empty area: no deleted file's.
constexpr std::wstring_view kUnnamedArea = L"EMPTY.FIL";
// The two bits of age run the date word's years to 1972 + 4 * 32 - 1.
constexpr int kLastYear = kEpoch + 4 * kYearsPerAge - 1;

// A blank disk as RT-11's INITIALIZE leaves one: block 0 a boot block that only
// says it is none, the home block, four segments from block 6, the files from 14.
constexpr std::int64_t kBlankSegments = 4;
// Following the comment above, 6 + 2 * 4 gives block 14 as the first block the blank disk's files
// can use.
constexpr std::uint16_t kBlankDataStart = kDefaultDirStartBlock + kSegmentBlocks * kBlankSegments;
// One block past the directory, so the blank disk's single empty area is never zero blocks long;
// for example, 15 blocks leaves an area of 1.
constexpr std::int64_t kFewestBlankBlocks = kBlankDataStart + 1;
// The blank disk's empty area records its size in one word, so the disk can be at most 65535
// blocks.
constexpr std::int64_t kMostBlankBlocks = kMostBlocks;
// Word 0 stays 0, a HALT, and makes the disk not bootable; the message names it RT-11.
constexpr std::size_t kNoBootTextOffset = 0100;
constexpr std::string_view kNoBootText = "?BOOT-U-No boot on volume";
constexpr std::uint16_t kPackClusterSize = 1;
// Twelve ASCII characters each, padded with spaces; the checksum word stays 0, as on
// the real disks, none of which holds the sum.
constexpr std::size_t kVolumeIdOffset = 0730;
constexpr std::size_t kOwnerOffset = 0744;
constexpr std::size_t kSystemIdOffset = 0760;
// Each text is exactly twelve characters, matching the twelve-byte gaps between the offsets: 0730
// + 12 is 0744, and 0744 + 12 is 0760.
constexpr std::string_view kVolumeId = "RT11A       ";
constexpr std::string_view kOwner = "            ";
constexpr std::string_view kSystemId = "DECRT11A    ";

// One directory entry with the segment's extra bytes after it.
using Entry = std::vector<std::uint8_t>;

// The status word carries flags (empty area, tentative, permanent, protected, end of segment),
// which the code tests and sets bitwise.
std::uint16_t Status(const Entry& entry) { return le16(entry, kStatusOffset); }
std::uint16_t Blocks(const Entry& entry) { return le16(entry, kBlocksOffset); }
bool IsEmptyArea(const Entry& entry) { return (Status(entry) & kEmptyArea) != 0; }
// An entry with both the empty-area and tentative bits set counts as an empty area and never as a
// tentative file.
bool IsTentative(const Entry& entry) { return !IsEmptyArea(entry) && (Status(entry) & kTentative) != 0; }

// The name as the listing shows it, BASE.TYP, decoded from the entry's RADIX-50 words. FindEntry
// matches paths against it, and Locate uses it to give a path in the case the disk keeps.
std::wstring ListedName(const Entry& entry) {
    const EntryName name(entry);
    std::wstring listed;
    AssignDottedName(listed, name.base(), name.type());
    return listed;
}

// One directory segment held in memory. number is its 1-based segment number and diskByte its byte
// offset in the image. entries excludes the end mark, and changed tells StoreDirectory to write it
// back.
struct Segment {
    std::uint16_t number = 0;
    std::int64_t diskByte = 0;
    std::array<std::uint8_t, kSegmentHeaderSize> header{};
    std::vector<Entry> entries;
    bool changed = false;

    std::uint16_t Word(std::size_t offset) const { return le16(header, offset); }
    void SetWord(std::size_t offset, std::uint16_t value) { putLe16(header, offset, value); }
    // Files lie in entry order from the segment's data start, empty areas included.
    std::int64_t StartOf(std::size_t index) const {
        // For example, with data start 14 and entries of 5, 0 and 3 blocks, StartOf(2) is 19 and
        // StartOf(3) is 22. An index at or past the end gives the block just past the segment's
        // last file, where an appended entry would begin.
        std::int64_t block = Word(kDataStartOffset);
        for (std::size_t i = 0; i < index && i < entries.size(); ++i) block += Blocks(entries[i]);
        return block;
    }
};

// The whole directory: chain lists the segments in link order from the home block's first segment.
// totalSegments is read from that first segment's header, and entryBytes includes the extra bytes
// every entry carries.
struct Directory {
    std::int64_t dirStartBlock = 0;
    std::uint16_t totalSegments = 0;
    std::size_t entryBytes = kEntrySize;
    // Entries a segment holds with room left for the end mark.
    std::size_t capacity = 0;
    std::vector<Segment> chain;
};

// entry may equal the segment's entry count, which means an insert at the end (ChooseArea returns
// this for a zero-block file).
struct Position {
    std::size_t segment = 0;  // in chain order
    std::size_t entry = 0;
};


// An inclusive range for the plan. For example, first 14 and blocks 3 gives "blocks 14-16 (3)".
// Zero blocks has no last block, so only the start is named.
std::string BlockRange(std::int64_t first, std::int64_t blocks) {
    if (blocks == 0) return "no blocks (at " + std::to_string(first) + ")";
    return "blocks " + std::to_string(first) + "-" + std::to_string(first + blocks - 1) + " (" +
           std::to_string(blocks) + ")";
}

// Entries are numbered from 1 in plan lines, while Position counts from 0.
std::string Slot(const Segment& segment, std::size_t index) {
    return "segment " + std::to_string(segment.number) + " entry " + std::to_string(index + 1);
}

// Everything the editor relies on is checked before anything is changed: the chain
// ends, its segments lie inside the directory area and the image, each ends with
// its mark, the files follow on from segment to segment and the image holds them.
std::optional<Directory> LoadDirectory(ByteSpan disk, std::string& refusal) {
    // Only whole blocks count; a partial block at the image's end is ignored.
    const std::int64_t imageBlocks = static_cast<std::int64_t>(disk.size()) / kBlockSize;
    // The home block must lie inside the image before LocateDirectory reads it.
    if (imageBlocks <= kHomeBlock) {
        refusal = "the image ends before the home block (block 1): refused";
        return std::nullopt;
    }
    // A firstSegment of 0 from LocateDirectory means the home block names no segment, and the
    // chain walk below would then read nothing.
    const DirectoryStart start = LocateDirectory(field(disk, kHomeBlock * kBlockSize, kBlockSize));
    if (start.firstSegment == 0) {
        refusal = "the home block names no directory segment: refused";
        return std::nullopt;
    }
    // A directory at block 0 or 1 would overlay the boot or home block, which StoreDirectory could
    // then overwrite.
    if (start.dirStartBlock <= kHomeBlock) {
        refusal = "the directory starts at block " + std::to_string(start.dirStartBlock) +
                  ", in the boot or home block: refused";
        return std::nullopt;
    }
    Directory directory;
    directory.dirStartBlock = start.dirStartBlock;
    const std::int64_t firstByte = SegmentByte(start.dirStartBlock, start.firstSegment);
    // The total is taken from the first segment's header only; the copies of that word in the
    // other segments are not compared.
    directory.totalSegments = le16(disk, static_cast<std::size_t>(firstByte) + kTotalSegmentsOffset);
    // For example, a directory from block 6 with 4 segments of 2 blocks ends before block 14, the
    // first block the files may use.
    const std::int64_t directoryEnd = start.dirStartBlock + kSegmentBlocks * directory.totalSegments;
    if (start.firstSegment > directory.totalSegments) {
        refusal = "the directory has " + std::to_string(directory.totalSegments) +
                  " segments, the home block names segment " + std::to_string(start.firstSegment) + ": refused";
        return std::nullopt;
    }
    if (directoryEnd > imageBlocks) {
        refusal = "the directory's " + std::to_string(directory.totalSegments) + " segments from block " +
                  std::to_string(start.dirStartBlock) + " run past the image's " + std::to_string(imageBlocks) +
                  " blocks: refused";
        return std::nullopt;
    }
    // Extra bytes follow each entry. The count is taken from the first segment, and every segment
    // in the chain must agree (checked below).
    const std::uint16_t extraBytes = le16(disk, static_cast<std::size_t>(firstByte) + kExtraBytesOffset);
    directory.entryBytes = kEntrySize + extraBytes;
    // For example, with RT-11's 1024-byte segment, 10-byte header and 14-byte entries, (1024 - 10
    // - 2) / 14 gives 72 entries; two extra bytes make entries 16 bytes and give 63.
    directory.capacity = (kSegmentBytes - kSegmentHeaderSize - kEndMarkBytes) / directory.entryBytes;
    // With a capacity of at least two, SplitSegment's halving of a full segment keeps at least one
    // entry in each half.
    if (directory.capacity < 2) {
        refusal = "entries of " + std::to_string(directory.entryBytes) +
                  " bytes leave room for fewer than two in a segment: refused";
        return std::nullopt;
    }

    // Indexed by segment number from 1 to the total, with slot 0 unused. A number seen twice means
    // the links loop, and the check below then refuses instead of walking forever.
    std::vector<bool> inChain(directory.totalSegments + std::size_t{1}, false);
    // Stays -1 until the first segment is read. After that it is the block just past the previous
    // segment's last file, and then past the current one's as entries are read.
    std::int64_t end = -1;
    for (std::uint16_t number = start.firstSegment; number != 0;) {
        const std::string name = "segment " + std::to_string(number);
        if (number > directory.totalSegments || inChain[number]) {
            refusal = "the segment chain leads to " + name + " a second time or past the directory's " +
                      std::to_string(directory.totalSegments) + " segments: refused";
            return std::nullopt;
        }
        inChain[number] = true;
        Segment segment;
        segment.number = number;
        segment.diskByte = SegmentByte(start.dirStartBlock, number);
        const auto at = static_cast<std::size_t>(segment.diskByte);
        for (std::size_t i = 0; i < kSegmentHeaderSize; ++i) segment.header[i] = byteAt(disk, at + i);
        if (segment.Word(kExtraBytesOffset) != extraBytes) {
            refusal = name + " keeps " + std::to_string(segment.Word(kExtraBytesOffset)) +
                      " extra bytes per entry, the first segment " + std::to_string(extraBytes) + ": refused";
            return std::nullopt;
        }
        const std::int64_t dataStart = segment.Word(kDataStartOffset);
        // Only the first segment is checked against the directory's end. Every later one must
        // start exactly where the one before ended, which keeps it past the directory too.
        if (end < 0 && dataStart < directoryEnd) {
            refusal = "the files start at block " + std::to_string(dataStart) + ", inside the directory (blocks " +
                      std::to_string(start.dirStartBlock) + "-" + std::to_string(directoryEnd - 1) + "): refused";
            return std::nullopt;
        }
        if (end >= 0 && dataStart != end) {
            refusal = name + " starts its files at block " + std::to_string(dataStart) +
                      ", the segment before ends at " + std::to_string(end) + ": refused";
            return std::nullopt;
        }
        end = dataStart;
        // Entries are read until a status word with the end bit. Capacity bounds the scan, and
        // since capacity leaves room for the end mark, every status word read lies inside the
        // segment.
        for (std::size_t entryAt = at + kSegmentHeaderSize;; entryAt += directory.entryBytes) {
            if (le16(disk, entryAt + kStatusOffset) & kEndOfSegment) break;
            if (segment.entries.size() == directory.capacity) {
                refusal = name + " has no end mark within its two blocks: refused";
                return std::nullopt;
            }
            const ByteSpan bytes = field(disk, entryAt, directory.entryBytes);
            segment.entries.emplace_back(bytes.begin(), bytes.end());
            // end runs on across segments, so after the last segment it is the block past the
            // disk's last file or area.
            end += Blocks(segment.entries.back());
        }
        // Checked after each segment, so no file or empty area the editor could write to or move
        // lies past the image.
        if (end > imageBlocks) {
            refusal = "the files run to block " + std::to_string(end) + ", past the image's " +
                      std::to_string(imageBlocks) + " blocks: refused";
            return std::nullopt;
        }
        // The link is read before the segment is moved into the chain; a value of 0 ends the loop.
        number = segment.Word(kNextSegmentOffset);
        directory.chain.push_back(std::move(segment));
    }
    return directory;
}

// Writes back the segments that changed: header, entries and end mark; what lies
// after the end mark stays as it was, as RT-11 leaves it.
bool StoreDirectory(const Directory& directory, MutableByteSpan disk) {
    // Relies on every segment holding at most capacity entries; more would push the end mark out
    // of the segment's blocks. When a write fails partway, the segments before it have already
    // been written.
    for (const Segment& segment : directory.chain) {
        if (!segment.changed) continue;
        auto at = static_cast<std::size_t>(segment.diskByte);
        for (const std::uint8_t byte : segment.header)
            if (!putByte(disk, at++, byte)) return false;
        for (const Entry& entry : segment.entries)
            for (const std::uint8_t byte : entry)
                if (!putByte(disk, at++, byte)) return false;
        // The end mark is written as a whole status word just after the last entry; the rest of
        // that slot and the bytes after it keep their old contents.
        if (!putLe16(disk, at, kEndOfSegment)) return false;
    }
    return true;
}

// The entry of the listed name; none, or a refusal when the catalogue holds it twice
// (a path then names no one file).
std::optional<Position> FindEntry(const Directory& directory, std::wstring_view name, const std::string& path,
                                  std::string& refusal) {
    // Empty areas are skipped even when they still carry a deleted file's name. found keeps the
    // first match, and the refusal is set only when a second exists, so callers test refusal
    // before found.
    std::optional<Position> found;
    int matches = 0;
    for (std::size_t s = 0; s < directory.chain.size(); ++s) {
        const auto& entries = directory.chain[s].entries;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            // RT-11 names have one case: a name typed in any case is the same name.
            if (IsEmptyArea(entries[e]) || !SameName(ListedName(entries[e]), name, true)) continue;
            if (++matches == 1) found = Position{s, e};
        }
    }
    if (matches > 1) refusal = path + " names " + std::to_string(matches) + " entries of the catalogue: refused";
    return found;
}

// A file of type DSK holds a logical disk, which goes with it: what it holds, as
// the readers list it.
std::string LogicalDiskContents(ByteSpan disk, const Entry& entry, std::int64_t firstBlock) {
    // Only entries of type DSK add text; any other type adds nothing to the plan line.
    if (EntryName(entry).type() != kLogicalDiskType) return {};
    // The file's own blocks, from its first block for Blocks(entry) blocks, read as a disk image
    // of their own.
    const ByteSpan bytes = field(disk, static_cast<std::size_t>(firstBlock) * kBlockBytes, Blocks(entry) * kBlockBytes);
    std::string why;
    // A failed read is not a refusal: its reason goes into the plan line, and the deletion still
    // goes ahead.
    const auto held = TakeSnapshotOfBytes(bytes, why);
    if (!held) return " (a logical disk: " + why + ")";
    // Counts the snapshot's entries that are not directories.
    const auto files = std::count_if(held->entries.begin(), held->entries.end(),
                                     [](const auto& item) { return !item.second.directory; });
    return " (a logical disk of " + EncodeUtf8(OsTypeName(held->osType)) + " with " + std::to_string(files) +
           (files == 1 ? " file)" : " files)");
}

// The entry becomes an empty area and is merged with empty neighbours of its
// segment, the entries after them moving up; a sum past one word stays apart.
void DeleteAt(ByteSpan disk, Directory& directory, Position at, std::vector<std::string>& plan) {
    Segment& segment = directory.chain[at.segment];
    auto& entries = segment.entries;
    Entry& entry = entries[at.entry];
    // The plan line is built before the status changes, so it shows the old status and the file's
    // own range.
    plan.push_back(Slot(segment, at.entry) + ": " + ShownName(ListedName(entry)) + ", " +
                   BlockRange(segment.StartOf(at.entry), Blocks(entry)) +
                   LogicalDiskContents(disk, entry, segment.StartOf(at.entry)) + ", deleted: status " +
                   OctalWord(Status(entry)) + " -> " + OctalWord(kEmptyArea));
    // Only the status word changes; the name and date words stay in the entry, which is how
    // Squeeze can later name the deleted file whose blocks it closes.
    putLe16(entry, kStatusOffset, kEmptyArea);
    segment.changed = true;
    // Merges entry first with the one after it when both are empty areas. For example, 40000 +
    // 30000 = 70000 is past 65535, so those two stay apart.
    const auto mergeNext = [&](std::size_t first) {
        if (first + 1 >= entries.size() || !IsEmptyArea(entries[first]) || !IsEmptyArea(entries[first + 1])) return;
        // Summed as unsigned so a total past one word is seen and not wrapped to a small count.
        const unsigned sum = Blocks(entries[first]) + Blocks(entries[first + 1]);
        if (sum > kMostBlocks) return;
        putLe16(entries[first], kBlocksOffset, static_cast<std::uint16_t>(sum));
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(first + 1));
        plan.push_back(Slot(segment, first) + ": empty area, " + BlockRange(segment.StartOf(first), sum) +
                       ", entry " + std::to_string(first + 2) + " merged into it; the entries after it move up one");
    };
    // The following neighbour is merged first so at.entry still indexes the deleted entry for the
    // second call. For example, with empty, deleted, empty, everything ends in entry at.entry - 1;
    // merging never crosses a segment.
    mergeNext(at.entry);
    if (at.entry > 0) mergeNext(at.entry - 1);
}

// A full segment gives the second half of its entries to an unused segment linked
// after it, as RT-11 splits one; the new segment's header starts as a copy.
bool SplitSegment(Directory& directory, Position& at, std::wstring_view name, std::vector<std::string>& plan,
                  std::string& refusal) {
    // The lowest segment number that is not in the chain becomes the new segment; the chain's
    // numbers are unique, as LoadDirectory checked.
    std::vector<bool> inChain(directory.totalSegments + std::size_t{1}, false);
    for (const Segment& segment : directory.chain) inChain[segment.number] = true;
    const auto unused = std::find(inChain.begin() + 1, inChain.end(), false);
    if (unused == inChain.end()) {
        refusal = NoRoomFor(name) + "the directory's segment " + std::to_string(directory.chain[at.segment].number) +
                  " is full (" + std::to_string(directory.capacity) + " entries) and all " +
                  std::to_string(directory.totalSegments) + " segments are in use";
        return false;
    }
    Segment& full = directory.chain[at.segment];
    // Half the entries, rounded down, stay. For example, a full segment of 72 keeps 36 and moves
    // 36.
    const std::size_t kept = full.entries.size() / 2;
    // The data start is one word: past it the files cannot be described from there.
    if (full.StartOf(kept) > kMostBlocks) {
        refusal = NoRoomFor(name) + "the directory's segment " + std::to_string(full.number) +
                  " is full and its later files lie past block " + std::to_string(kMostBlocks);
        return false;
    }
    Segment added;
    added.number = static_cast<std::uint16_t>(unused - inChain.begin());
    added.diskByte = SegmentByte(directory.dirStartBlock, added.number);
    // The copied header brings the total segment count, the extra bytes and the full segment's
    // next link. That way the new segment links on to whatever followed, before the full one is
    // pointed at it.
    added.header = full.header;
    added.changed = true;
    added.SetWord(kDataStartOffset, static_cast<std::uint16_t>(full.StartOf(kept)));
    added.entries.assign(std::make_move_iterator(full.entries.begin() + static_cast<std::ptrdiff_t>(kept)),
                         std::make_move_iterator(full.entries.end()));
    full.entries.resize(kept);
    full.SetWord(kNextSegmentOffset, added.number);
    full.changed = true;
    plan.push_back("segment " + std::to_string(added.number) + ": new, entries " + std::to_string(kept + 1) + "-" +
                   std::to_string(kept + added.entries.size()) + " of segment " + std::to_string(full.number) +
                   " move there, its files from block " + std::to_string(added.Word(kDataStartOffset)) +
                   ", next segment " + std::to_string(added.Word(kNextSegmentOffset)));
    plan.push_back("segment " + std::to_string(full.number) + " word 02 (next segment): " +
                   std::to_string(added.Word(kNextSegmentOffset)) + " -> " + std::to_string(added.number));
    const std::uint16_t number = added.number;
    directory.chain.insert(directory.chain.begin() + static_cast<std::ptrdiff_t>(at.segment + 1), std::move(added));
    // The position follows its entry. For example, with kept 36, entry 40 becomes entry 4 of the
    // new segment, and an append position of 72 becomes 36, the new segment's end.
    if (at.entry >= kept) at = {at.segment + 1, at.entry - kept};

    // The highest-segment word is kept in the chain's first segment, and is raised here only when
    // the new number exceeds it.
    Segment& first = directory.chain.front();
    const std::uint16_t highest = first.Word(kHighestSegmentOffset);
    if (number > highest) {
        first.SetWord(kHighestSegmentOffset, number);
        first.changed = true;
        plan.push_back("segment " + std::to_string(first.number) + " word 04 (highest segment in use): " +
                       std::to_string(highest) + " -> " + std::to_string(number));
    }
    return true;
}

// Segments lie in chain order over the disk, so an entry at a segment's edge can
// pass to the neighbouring segment without a block of data moving: only the later
// segment's data start word changes.
void PassEntry(Directory& directory, std::size_t from, bool forward, std::vector<std::string>& plan) {
    // Requires a neighbour on that side and a non-empty source. Forward, the source's last entry
    // becomes the target's first; backward, its first becomes the target's last.
    Segment& source = directory.chain[from];
    Segment& target = directory.chain[forward ? from + 1 : from - 1];
    Segment& later = forward ? target : source;
    const std::uint16_t wasStart = later.Word(kDataStartOffset);
    std::string line = Slot(source, forward ? source.entries.size() - 1 : 0) + " (" +
                       (IsEmptyArea(forward ? source.entries.back() : source.entries.front())
                            ? std::string("an empty area")
                            : ShownName(ListedName(forward ? source.entries.back() : source.entries.front()))) +
                       ") passes to ";
    if (forward) {
        // For example, a target starting at block 100 that takes a 10-block entry now starts at
        // 90, the block where that entry already lies.
        later.SetWord(kDataStartOffset, static_cast<std::uint16_t>(wasStart - Blocks(source.entries.back())));
        target.entries.insert(target.entries.begin(), std::move(source.entries.back()));
        source.entries.pop_back();
        line += Slot(target, 0);
    } else {
        // Backward, the source now begins with its second entry, so its start grows by the passed
        // entry's blocks, which is its old StartOf(1).
        later.SetWord(kDataStartOffset, static_cast<std::uint16_t>(wasStart + Blocks(source.entries.front())));
        target.entries.push_back(std::move(source.entries.front()));
        source.entries.erase(source.entries.begin());
        line += Slot(target, target.entries.size() - 1);
    }
    source.changed = target.changed = true;
    plan.push_back(line + "; segment " + std::to_string(later.number) + " word 010 (files from block): " +
                   std::to_string(wasStart) + " -> " + std::to_string(later.Word(kDataStartOffset)));
}

// The full segment at.segment makes room for one more entry after at (the file
// takes at's place; with replaces false it is appended, at being the end). Its
// edge entries pass on, segment by segment, to the nearest segment of the chain
// that has room; only where none has, the segment is split into an unused one.
bool MakeRoom(Directory& directory, Position& at, bool replaces, std::wstring_view name, std::vector<std::string>& plan,
              std::string& refusal) {
    // Looks for the nearest segment with room on each side of s, counting distance in chain
    // positions.
    const std::size_t s = at.segment;
    const auto hasRoom = [&](std::size_t k) { return directory.chain[k].entries.size() < directory.capacity; };
    std::optional<std::size_t> before;
    std::optional<std::size_t> after;
    for (std::size_t k = s; k-- > 0;)
        if (hasRoom(k)) {
            before = k;
            break;
        }
    for (std::size_t k = s + 1; k < directory.chain.size(); ++k)
        if (hasRoom(k)) {
            after = k;
            break;
        }
    // Passing back leaves the entry at at in its segment only when it is not the first;
    // each segment's data start then grows, and must stay within one word.
    if (before && replaces && at.entry == 0) before.reset();
    // Each segment from before + 1 through s gives up its first entry and so starts at its old
    // StartOf(1), which must fit one word.
    if (before) {
        for (std::size_t k = *before + 1; k <= s; ++k)
            if (directory.chain[k].StartOf(1) > kMostBlocks) before.reset();
    }
    // Passing on leaves it only when it is not the last.
    if (after && (!replaces || at.entry + 1 >= directory.chain[s].entries.size())) after.reset();
    // The shorter ripple wins and ties go backward. For example, with s 3, before 1 and after 5,
    // both are 2 away and entries pass back.
    if (before && (!after || s - *before <= *after - s)) {
        // Runs from the segment just after the one with room up to s, so each pass lands in a
        // segment that the previous pass has just freed. s loses its first entry, so at moves down
        // one.
        for (std::size_t k = *before + 1; k <= s; ++k) PassEntry(directory, k, false, plan);
        --at.entry;
        return true;
    }
    if (after) {
        // Runs from the segment before the one with room down to s, each giving its last entry to
        // the next one. at keeps its index because s loses an entry after it.
        for (std::size_t k = *after; k-- > s;) PassEntry(directory, k, true, plan);
        return true;
    }
    // Neither side can take the ripple, so the full segment is split; this can still be refused
    // when no segment number is unused.
    return SplitSegment(directory, at, name, plan, refusal);
}

// Whether the directory can take one more entry anywhere: a segment of the chain
// with room, or an unused segment to split into.
bool DirectoryHasRoom(const Directory& directory) {
    // A chain shorter than the total leaves an unused segment number that SplitSegment can link
    // in.
    if (directory.chain.size() < directory.totalSegments) return true;
    return std::any_of(directory.chain.begin(), directory.chain.end(),
                       [&](const Segment& segment) { return segment.entries.size() < directory.capacity; });
}

// The smallest empty area that holds blocks, the first of equals; a file of no
// blocks goes at the end of the last segment when the disk has no empty area.
// With no room for another entry left, only an area the file fills exactly will do.
std::optional<std::pair<Position, bool>> ChooseArea(const Directory& directory, std::uint16_t blocks) {
    // Best fit. For example, with empty areas of 10, 4, 6 and 4 blocks and a 3-block file, the
    // first 4-block area is chosen. The bool is true when the file replaces that entry and false
    // when it is inserted.
    const bool room = DirectoryHasRoom(directory);
    std::optional<Position> best;
    std::uint16_t bestBlocks = 0;
    for (std::size_t s = 0; s < directory.chain.size(); ++s) {
        const auto& entries = directory.chain[s].entries;
        for (std::size_t e = 0; e < entries.size(); ++e) {
            if (!IsEmptyArea(entries[e]) || Blocks(entries[e]) < blocks) continue;
            // A larger area would leave a remainder needing a new entry, and no segment could take
            // one.
            if (!room && Blocks(entries[e]) != blocks) continue;
            if (!best || Blocks(entries[e]) < bestBlocks) {
                best = Position{s, e};
                bestBlocks = Blocks(entries[e]);
            }
        }
    }
    if (best) return std::pair{*best, true};
    // Reached only for a zero-block file with no empty area at all. It appends after the last
    // segment's last entry, which needs a new entry, so MakeRoom or a split may still refuse.
    if (blocks == 0) return std::pair{Position{directory.chain.size() - 1, directory.chain.back().entries.size()}, false};
    return std::nullopt;
}

// Serves only AddFile's refusal texts, telling a directory too full from a disk without enough
// free blocks.
std::uint16_t LargestEmptyArea(const Directory& directory) {
    std::uint16_t largest = 0;
    for (const Segment& segment : directory.chain)
        for (const Entry& entry : segment.entries)
            if (IsEmptyArea(entry)) largest = std::max(largest, Blocks(entry));
    return largest;
}

// The name as RT-11 keeps it, 6.3 characters of RADIX-50, or why it cannot be.
std::optional<std::array<std::uint16_t, 3>> EncodeName(std::wstring_view name, std::string& reason) {
    // Checks run in order: lower case, then characters, then lengths, then empty parts. For
    // example, "READ.ME.TXT" fails the character check, because the type "ME.TXT" holds a dot.
    const std::string shown = "name " + QuotedName(name) + " does not fit: ";
    const std::size_t dot = name.find(L'.');
    const std::wstring_view base = name.substr(0, dot);
    const std::wstring_view type = dot == std::wstring_view::npos ? std::wstring_view{} : name.substr(dot + 1);
    const auto valid = [](wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'0' && c <= L'9') || c == L'$'; };
    if (std::any_of(name.begin(), name.end(), [](wchar_t c) { return c >= L'a' && c <= L'z'; })) {
        reason = shown + "RT-11 names are upper case";
    } else if (!std::all_of(base.begin(), base.end(), valid) || !std::all_of(type.begin(), type.end(), valid)) {
        reason = shown + "RT-11 names hold only A-Z, 0-9 and $, and one \".\" before the type";
    } else if (base.size() > kNameCharacters || type.size() > kTypeCharacters) {
        reason = shown + "RT-11 names are at most 6.3 characters";
    } else if (base.empty() || (dot != std::wstring_view::npos && type.empty())) {
        reason = shown + "an RT-11 name has 1 to 6 characters, and a type of 1 to 3 after a \".\"";
    } else {
        std::array<std::uint16_t, 3> words{};
        // The first two words take the base and the last word the type. A failed encoding still
        // refuses with a reason.
        if (EncodeRadix50(base, std::span(words).first(2)) && EncodeRadix50(type, std::span(words).last(1)))
            return words;
        reason = shown + "RT-11 names hold only A-Z, 0-9 and $";
    }
    return std::nullopt;
}

// Ages sit in bits 14-15, the month in bits 10-13, the day in bits 5-9 and the year within the age
// in bits 0-4. For example, 53 years past the epoch gives age 1 and year bits 21.
std::optional<std::uint16_t> DateWord(const FileDate& day) {
    if (!CalendarDate(day.year, day.month, day.day) || day.year < kEpoch || day.year > kLastYear) return std::nullopt;
    const int years = day.year - kEpoch;
    return static_cast<std::uint16_t>((years / kYearsPerAge) << 14 | day.month << 10 | day.day << 5 |
                                      years % kYearsPerAge);
}

// Works on the caller's vector through a reference, so every edit changes that image in place.
// today_ is the date stamped on files the editor adds.
class Rt11Editor final : public DiskEditor {
public:
    Rt11Editor(std::vector<std::uint8_t>& disk, FileDate today) : disk_(disk), today_(today) {}

    EditResult AddFile(std::wstring_view directoryPath, const FileToAdd& file, bool overwrite) override;
    EditResult MakeDirectory(std::wstring_view path) override;
    EditResult Delete(std::wstring_view path) override;
    EditResult Move(std::wstring_view path, std::wstring_view intoDirectory, std::wstring_view newName) override;
    EditResult SetMark(std::wstring_view path, FileMark mark, bool on) override;
    EditResult Squeeze() override;
    std::optional<FoundEntry> Find(std::wstring_view path) override;

private:
    // The directory and the entry of the file path names.
    struct Located {
        Directory directory;
        Position at;
        // The path as the listing gives it.
        std::wstring path;
        Entry& entry() { return directory.chain[at.segment].entries[at.entry]; }
    };
    std::optional<Located> Locate(std::wstring_view path, std::string& refusal) const;
    // The directory changed: stored, and the plan's lines noted.
    EditResult Finish(const Directory& directory, std::vector<std::string>& plan, EditResult result);
    bool WriteData(std::int64_t firstBlock, std::uint16_t blocks, const std::vector<std::uint8_t>& data);

    std::vector<std::uint8_t>& disk_;
    FileDate today_;
};

// All name, date and size checks come before the directory is read. Then any old file is deleted
// in memory, an area is chosen, room is made, and the entry, data and directory are written in
// that order.
EditResult Rt11Editor::AddFile(std::wstring_view directoryPath, const FileToAdd& file, bool overwrite) {
    if (!PathComponents(directoryPath).empty())
        return EditResult::Refusal("RT-11 has no directories: files go into the root, not " + ShownName(directoryPath));
    if (file.loadAddress) return EditResult::Refusal("RT-11 keeps no load address: --address and --bin cannot be used");
    if (std::string why = ControlCharacterRefusal(file.name); !why.empty()) return EditResult::Refusal(why);
    std::wstring name = file.name;
    // Only host-derived names are raised to upper case; a name typed for the disk is left as
    // given, and EncodeName refuses any lower case in it.
    if (file.nameFromHost)
        std::transform(name.begin(), name.end(), name.begin(),
                       [](wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; });
    std::string refusal;
    const auto words = EncodeName(name, refusal);
    if (!words) return EditResult::Refusal(refusal);
    const auto date = DateWord(today_);
    if (!date)
        return EditResult::Refusal("the date " + FormatDate(today_) + " does not fit RT-11's date word (" +
                                   std::to_string(kEpoch) + " to " + std::to_string(kLastYear) + ")");
    // One word of blocks bounds a file at 65535 blocks of kBlockBytes bytes.
    const std::size_t mostBytes = std::size_t{kMostBlocks} * kBlockBytes;
    if (file.data.size() > mostBytes)
        return EditResult::Refusal("the file is " + std::to_string(file.data.size()) + " bytes: an RT-11 file holds at most " +
                                   std::to_string(kMostBlocks) + " blocks (" + std::to_string(mostBytes) + " bytes)");
    // Rounded up to whole blocks: one byte takes one block, and zero bytes take none.
    const auto blocks = static_cast<std::uint16_t>((file.data.size() + kBlockBytes - 1) / kBlockBytes);

    auto directory = LoadDirectory(disk_, refusal);
    if (!directory) return EditResult::Refusal(refusal);
    std::vector<std::string> plan;
    const std::string path = "/" + ShownName(name);
    // refusal is still empty here, so any text FindEntry leaves means the name occurs twice.
    const auto existing = FindEntry(*directory, name, path, refusal);
    if (!refusal.empty()) return EditResult::Refusal(refusal);
    if (existing) {
        const Entry& entry = directory->chain[existing->segment].entries[existing->entry];
        const std::wstring at = L"/" + ListedName(entry);
        if (IsTentative(entry))
            return EditResult::Refusal(path + " is a tentative file (a write never closed): refused", at);
        if (!overwrite) return EditResult::Refusal(path + " exists (--overwrite replaces it)", at);
        if (Status(entry) & kProtected) return EditResult::Refusal(path + " is protected", at);
        // The old entry becomes an empty area only in memory, so ChooseArea may pick its blocks,
        // or merged ones, for the new file.
        DeleteAt(disk_, *directory, *existing, plan);
    }

    auto choice = ChooseArea(*directory, blocks);
    // An area big enough exists, so the refusal must be that no segment has room for the extra
    // entry a non-exact fit needs.
    if (!choice && LargestEmptyArea(*directory) >= blocks)
        return EditResult::Refusal(NoRoomFor(name) + "all " + std::to_string(directory->totalSegments) +
                                   " segments of the directory are full (" + std::to_string(directory->capacity) +
                                   " entries each), and no empty area is exactly " + std::to_string(blocks) +
                                   (blocks == 1 ? " block" : " blocks"));
    if (!choice)
        return EditResult::Refusal(NoRoomFor(name) + "it needs " + std::to_string(blocks) +
                                   (blocks == 1 ? " block" : " blocks") + ", the largest empty area holds " +
                                   std::to_string(LargestEmptyArea(*directory)));
    auto [at, replaces] = *choice;
    const Entry area = replaces ? directory->chain[at.segment].entries[at.entry] : Entry(directory->entryBytes, 0);
    const std::uint16_t rest = static_cast<std::uint16_t>(Blocks(area) - blocks);
    // An exact fit reuses the area's entry in place; an append, or an area with blocks left over,
    // adds one entry to the segment.
    const bool moreEntries = !replaces || rest > 0;
    // MakeRoom may move at into another segment or shift its index, which is why the segment is
    // looked up only afterwards.
    if (moreEntries && directory->chain[at.segment].entries.size() >= directory->capacity &&
        !MakeRoom(*directory, at, replaces, name, plan, refusal))
        return EditResult::Refusal(refusal);

    Segment& segment = directory->chain[at.segment];
    Entry entry(directory->entryBytes, 0);
    const std::uint16_t status = file.protect ? kPermanent | kProtected : kPermanent;
    putLe16(entry, kStatusOffset, status);
    putLe16(entry, kNameOffset, (*words)[0]);
    putLe16(entry, kNameOffset + 2, (*words)[1]);
    putLe16(entry, kTypeOffset, (*words)[2]);
    putLe16(entry, kBlocksOffset, blocks);
    putLe16(entry, kDateOffset, *date);
    // Computed after any room-making, since passing entries changes segments' data starts but not
    // where this area lies.
    const std::int64_t first = segment.StartOf(at.entry);
    const auto position = segment.entries.begin() + static_cast<std::ptrdiff_t>(at.entry);
    if (replaces)
        *position = entry;
    else
        segment.entries.insert(position, entry);
    segment.changed = true;
    plan.push_back(Slot(segment, at.entry) + ": file " + ShownName(name) + ", " + BlockRange(first, blocks) + ", status " +
                   OctalWord(status) + ", date " + FormatDate(today_) + " (" + OctalWord(*date) + ")");
    if (rest > 0) {
        // What is left keeps the empty entry's other words, as RT-11 leaves them.
        Entry left = area;
        putLe16(left, kBlocksOffset, rest);
        // The remainder goes right after the new file, so its blocks begin at first + blocks.
        segment.entries.insert(segment.entries.begin() + static_cast<std::ptrdiff_t>(at.entry + 1), left);
        plan.push_back(Slot(segment, at.entry + 1) + ": empty area, " + BlockRange(first + blocks, rest));
    }
    // The entries after the new file and its leftover area move down one slot within the segment.
    if (moreEntries && at.entry + 2 < segment.entries.size())
        plan.push_back("segment " + std::to_string(segment.number) + ": the " +
                       std::to_string(segment.entries.size() - at.entry - 2) + " entries after it move down one");
    if (blocks > 0) {
        // The data reaches the image before Finish stores the directory.
        if (!WriteData(first, blocks, file.data))
            return EditResult::Refusal("blocks " + std::to_string(first) + " on lie past the image's end: refused");
        // The padding is blocks * kBlockBytes minus the file's size, and is zero only when the
        // size is a whole number of blocks.
        plan.push_back(BlockRange(first, blocks) + ": the file's " + std::to_string(file.data.size()) + " bytes, then " +
                       std::to_string(blocks * kBlockBytes - file.data.size()) + " zero bytes");
    }

    EditResult result;
    result.path = L"/" + name;
    // RT-11 records only block counts, so the listed length is the whole blocks, not the bytes
    // given.
    result.listedLength = static_cast<std::uint32_t>(blocks * kBlockBytes);
    return Finish(*directory, plan, std::move(result));
}

EditResult Rt11Editor::MakeDirectory(std::wstring_view path) {
    return EditResult::Refusal("RT-11 has no directories: " + ShownName(path) + " cannot be made");
}

// Requires at least one component; every caller refuses an empty path (the root) before calling.
std::optional<Rt11Editor::Located> Rt11Editor::Locate(std::wstring_view path, std::string& refusal) const {
    const std::vector<std::wstring> components = PathComponents(path);
    if (components.size() > 1) {
        refusal = ShownName(path) + " does not exist (RT-11 has no directories)";
        return std::nullopt;
    }
    auto directory = LoadDirectory(disk_, refusal);
    if (!directory) return std::nullopt;
    const std::string listed = "/" + ShownName(components.front());
    const auto found = FindEntry(*directory, components.front(), listed, refusal);
    if (!refusal.empty()) return std::nullopt;
    if (!found) {
        refusal = listed + " does not exist";
        return std::nullopt;
    }
    // The directory moves into the result, and entry() indexes into that copy, which the caller
    // then edits and stores.
    Located located{std::move(*directory), *found, {}};
    // The path in the case the disk keeps.
    located.path = L"/" + ListedName(located.entry());
    // Tentative entries are refused after the lookup, so a path that names one is reported as such
    // and not as missing.
    if (IsTentative(located.entry())) {
        refusal = listed + " is a tentative file (a write never closed): refused";
        return std::nullopt;
    }
    return located;
}

EditResult Rt11Editor::Delete(std::wstring_view path) {
    if (PathComponents(path).empty()) return EditResult::Refusal("the root cannot be deleted");
    std::string refusal;
    auto located = Locate(path, refusal);
    if (!located) return EditResult::Refusal(refusal);
    // Protected files are refused before any change; SetMark can clear the mark first.
    if (Status(located->entry()) & kProtected) return EditResult::Refusal(ShownName(located->path) + " is protected");
    std::vector<std::string> plan;
    DeleteAt(disk_, located->directory, located->at, plan);
    EditResult result;
    result.path = located->path;
    return Finish(located->directory, plan, std::move(result));
}

std::optional<FoundEntry> Rt11Editor::Find(std::wstring_view path) {
    const std::vector<std::wstring> components = PathComponents(path);
    // The root always exists and is reported as a directory; deeper paths never exist on RT-11.
    if (components.empty()) return FoundEntry{L"/", true};
    if (components.size() > 1) return std::nullopt;
    std::string refusal;
    const auto directory = LoadDirectory(disk_, refusal);
    if (!directory) return std::nullopt;
    // A name the catalogue holds twice is still there.
    const auto found = FindEntry(*directory, components.front(), {}, refusal);
    if (!found) return std::nullopt;
    return FoundEntry{L"/" + ListedName(directory->chain[found->segment].entries[found->entry]), false};
}

// RENAME keeps the entry where it is, its date, blocks and protection; only the
// three RADIX-50 words of the name change.
EditResult Rt11Editor::Move(std::wstring_view path, std::wstring_view intoDirectory, std::wstring_view newName) {
    if (PathComponents(path).empty()) return EditResult::Refusal("the root cannot be renamed");
    if (!PathComponents(intoDirectory).empty()) return CannotOnFormat("RT-11", "move files into directories");
    if (std::string why = ControlCharacterRefusal(newName); !why.empty()) return EditResult::Refusal(why);
    std::string refusal;
    const auto words = EncodeName(newName, refusal);
    if (!words) return EditResult::Refusal(refusal);
    auto located = Locate(path, refusal);
    if (!located) return EditResult::Refusal(refusal);
    const std::string shown = ShownName(located->path);
    const std::wstring renamed = L"/" + std::wstring(newName);
    // Compared exactly. EncodeName has already refused lower case, so a new name equal to the
    // disk's name gives nothing to rename.
    if (located->path == renamed) return EditResult::Refusal(shown + " has that name already: nothing to change");
    if (Status(located->entry()) & kProtected) return EditResult::Refusal(shown + " is protected");
    // The duplicate refusal FindEntry may set is discarded. Any entry other than the one being
    // renamed that holds the new name blocks the rename.
    const auto other = FindEntry(located->directory, newName, {}, refusal);
    refusal.clear();
    if (other && (other->segment != located->at.segment || other->entry != located->at.entry))
        return EditResult::Refusal(ShownName(renamed) + " exists", renamed);
    // The type alone makes a logical disk of a file: a rename keeps what the entry is.
    const bool wasDisk = EntryName(located->entry()).type() == kLogicalDiskType;
    const std::size_t dot = newName.find(L'.');
    // Compares the typed type exactly; lower case was refused above, so "DSK" is the only spelling
    // that matches.
    const bool isDisk = dot != std::wstring_view::npos && newName.substr(dot + 1) == kLogicalDiskType;
    if (wasDisk != isDisk)
        return EditResult::Refusal("the type DSK makes a logical disk of a file: " + shown + " cannot become " +
                                   ShownName(renamed));

    Entry& entry = located->entry();
    putLe16(entry, kNameOffset, (*words)[0]);
    putLe16(entry, kNameOffset + 2, (*words)[1]);
    putLe16(entry, kTypeOffset, (*words)[2]);
    Segment& segment = located->directory.chain[located->at.segment];
    segment.changed = true;
    std::vector<std::string> plan = {Slot(segment, located->at.entry) + ": " + shown.substr(1) + " renamed " +
                                     ShownName(newName) + " (name words " + OctalWord((*words)[0]) + " " +
                                     OctalWord((*words)[1]) + " " + OctalWord((*words)[2]) + ")"};
    EditResult result;
    result.path = renamed;
    result.moved = {{located->path, renamed}};
    return Finish(located->directory, plan, std::move(result));
}

EditResult Rt11Editor::SetMark(std::wstring_view path, FileMark mark, bool on) {
    // The status word has only the protection bit among these marks, so every other mark is
    // refused.
    if (mark != FileMark::kProtected) return CannotOnFormat("RT-11", "hide files: its entries have no such mark");
    if (PathComponents(path).empty()) return EditResult::Refusal("the root cannot be marked");
    std::string refusal;
    auto located = Locate(path, refusal);
    if (!located) return EditResult::Refusal(refusal);
    EditResult result;
    result.path = located->path;
    const std::uint16_t status = Status(located->entry());
    // Sets or clears just kProtected and leaves the status word's other bits as they were.
    const std::uint16_t wanted = on ? status | kProtected : status & ~kProtected;
    const std::string shown = ShownName(located->path);
    // An unchanged status is only noted; the directory is not loaded for writing, and Finish is
    // not called.
    if (wanted == status) {
        Note(shown + (on ? " is protected already" : " is not protected") + ": nothing to change");
        return result;
    }
    putLe16(located->entry(), kStatusOffset, wanted);
    Segment& segment = located->directory.chain[located->at.segment];
    segment.changed = true;
    std::vector<std::string> plan = {Slot(segment, located->at.entry) + ": " + shown.substr(1) + (on ? " protected" : " unprotected") +
                                     ": status " + OctalWord(status) + " -> " + OctalWord(wanted)};
    return Finish(located->directory, plan, std::move(result));
}

// SQUEEZE: the files move down in directory order over the empty areas, which go;
// one empty area is left at the end. A bad-block file (type BAD) covers blocks the
// disk cannot hold, and a logical disk's own catalogue may count its blocks from
// the disk's start: both stay where they are, and the files close up before them.
// The directory is written again from its first segment with as many segments as
// its entries fill; the total segment count and the home block stay as they are.
EditResult Rt11Editor::Squeeze() {
    std::string refusal;
    auto directory = LoadDirectory(disk_, refusal);
    if (!directory) return EditResult::Refusal(refusal);
    std::vector<std::string> plan;
    // A copy of every old entry, used to tell whether the squeeze changes anything at all.
    std::vector<Entry> oldEntries;
    // Empty areas by their first block: one that stays as it was keeps its bytes.
    std::map<std::int64_t, const Entry*> oldAreas;
    struct Move {
        std::int64_t from;
        std::int64_t to;
        std::uint16_t blocks;
    };
    std::vector<Move> moves;
    std::vector<Entry> entries;
    // next is where the next kept entry will start in the packed layout; end tracks where the
    // current old entry ends in the old one.
    std::int64_t next = directory->chain.front().Word(kDataStartOffset);
    std::int64_t end = next;
    // The blocks from next up to block become empty areas, of one word of blocks each.
    const auto closeUpTo = [&](std::int64_t block) {
        while (block > next) {
            // Long gaps become several areas. For example, a gap of 70000 blocks becomes areas of
            // 65535 and 4465.
            const auto blocks = static_cast<std::uint16_t>(std::min<std::int64_t>(block - next, kMostBlocks));
            const auto kept = oldAreas.find(next);
            // An old area's bytes, with its name and date, are kept only when it starts at the
            // same block with the same size; otherwise a zeroed entry is used.
            Entry area = kept != oldAreas.end() && Blocks(*kept->second) == blocks ? *kept->second
                                                                                   : Entry(directory->entryBytes, 0);
            putLe16(area, kStatusOffset, kEmptyArea);
            putLe16(area, kBlocksOffset, blocks);
            entries.push_back(std::move(area));
            next += blocks;
        }
    };
    for (const Segment& segment : directory->chain) {
        for (const Entry& entry : segment.entries) {
            oldEntries.push_back(entry);
            const std::int64_t start = end;
            end += Blocks(entry);
            // Refused before any block moves or any segment is written.
            if (IsTentative(entry))
                return EditResult::Refusal("/" + ShownName(ListedName(entry)) +
                                           " is a tentative file (a write never closed), whose blocks RT-11 "
                                           "reclaims itself: no squeeze");
            if (IsEmptyArea(entry)) {
                // At a given start, an area with blocks replaces a zero-block one, and a
                // zero-block area is kept only when nothing is recorded there yet.
                if (Blocks(entry) > 0 || !oldAreas.contains(start)) oldAreas[start] = &entry;
                continue;
            }
            const std::wstring_view type = EntryName(entry).type();
            // A fixed entry keeps its old start, so the gap closed up to it becomes empty areas
            // before it.
            if (type == kBadBlockType || type == kLogicalDiskType) {
                closeUpTo(start);
            } else if (start != next && Blocks(entry) > 0) {
                moves.push_back({start, next, Blocks(entry)});
                plan.push_back("/" + ShownName(ListedName(entry)) + ": " + BlockRange(start, Blocks(entry)) + " -> " +
                               BlockRange(next, Blocks(entry)));
            }
            entries.push_back(entry);
            next += Blocks(entry);
        }
    }
    // Whatever lies between the last packed file and the old end becomes the trailing empty area;
    // when they meet, none is added.
    closeUpTo(end);
    EditResult result;
    result.path = L"/";
    // Equal bytes mean no file moved and every area kept its entry, so nothing is written.
    if (entries == oldEntries) {
        Note("no hole to close: nothing to change");
        return result;
    }
    // Reports each deleted file's area with a real base name and blocks, since Squeeze drops its
    // entry and may copy other files over its blocks.
    for (const auto& [start, area] : oldAreas) {
        const std::wstring name = ListedName(*area);
        if (!EntryName(*area).base().empty() && name != kUnnamedArea && Blocks(*area) > 0)
            plan.push_back(BlockRange(start, Blocks(*area)) + ", the deleted " + ShownName(name) +
                           "'s, closed: what a moved file writes there is lost to an undelete");
    }

    // The entries fill the segments from the first on; their numbers are the first
    // segment's and then the lowest others.
    const std::size_t count = std::max<std::size_t>(1, (entries.size() + directory->capacity - 1) / directory->capacity);
    if (count > directory->totalSegments)
        return EditResult::Refusal("the squeezed directory needs " + std::to_string(count) + " segments, the disk has " +
                                   std::to_string(directory->totalSegments) + ": refused");
    Segment first = directory->chain.front();
    std::vector<std::uint16_t> numbers = {first.number};
    // The lowest other numbers are taken. For example, a first segment numbered 3 with a count of
    // 3 gives segments 3, 1 and 2.
    for (std::uint16_t number = 1; numbers.size() < count; ++number)
        if (number != first.number) numbers.push_back(number);
    // Set in the header copy before it is cloned, so every new segment carries the same
    // highest-segment word.
    const std::uint16_t highest = *std::max_element(numbers.begin(), numbers.end());
    const std::uint16_t wasHighest = first.Word(kHighestSegmentOffset);
    first.SetWord(kHighestSegmentOffset, highest);
    std::vector<Segment> chain;
    std::int64_t dataStart = first.Word(kDataStartOffset);
    for (std::size_t i = 0; i < count; ++i) {
        Segment segment;
        segment.number = numbers[i];
        segment.diskByte = SegmentByte(directory->dirStartBlock, segment.number);
        // The header copy brings the total count and extra bytes; the data start and link are set
        // below.
        segment.header = first.header;
        segment.changed = true;
        // The start is computed by summing blocks, so a later segment's files can begin past one
        // word even when each entry fits.
        if (dataStart > kMostBlocks)
            return EditResult::Refusal("segment " + std::to_string(segment.number) + "'s files would start at block " +
                                       std::to_string(dataStart) + ", past one word: refused");
        segment.SetWord(kDataStartOffset, static_cast<std::uint16_t>(dataStart));
        // The last segment's link is 0, which ends the chain.
        segment.SetWord(kNextSegmentOffset, i + 1 < count ? numbers[i + 1] : 0);
        const std::size_t from = i * directory->capacity;
        const std::size_t to = std::min(entries.size(), from + directory->capacity);
        segment.entries.assign(entries.begin() + static_cast<std::ptrdiff_t>(from),
                               entries.begin() + static_cast<std::ptrdiff_t>(to));
        for (const Entry& entry : segment.entries) dataStart += Blocks(entry);
        chain.push_back(std::move(segment));
    }
    std::string segments;
    for (const Segment& segment : chain) segments += (segments.empty() ? "" : ", ") + std::to_string(segment.number);
    plan.push_back("the directory written again: " + std::to_string(entries.size()) + " entries in segment" +
                   (count == 1 ? " " : "s ") + segments);
    if (highest != wasHighest)
        plan.push_back("segment " + std::to_string(first.number) + " word 04 (highest segment in use): " +
                       std::to_string(wasHighest) + " -> " + std::to_string(highest));
    const Segment& last = chain.back();
    // When the packed list ends in an empty area, next equals the old end, so its start is next
    // minus its blocks.
    if (!last.entries.empty() && IsEmptyArea(last.entries.back()))
        plan.push_back(Slot(last, last.entries.size() - 1) + ": empty area, " +
                       BlockRange(next - Blocks(last.entries.back()), Blocks(last.entries.back())));
    // Segments of the old chain that are left out are not stored, so their bytes stay on disk
    // unlinked. The oldAreas pointers into the old chain are not used past this point.
    directory->chain = std::move(chain);

    // Each file moves down, never over a later one's blocks: ascending order is safe,
    // and within a file std::copy reads each byte before it writes over it.
    for (const Move& move : moves) {
        const auto from = static_cast<std::size_t>(move.from) * kBlockBytes;
        const auto to = static_cast<std::size_t>(move.to) * kBlockBytes;
        const std::size_t bytes = move.blocks * kBlockBytes;
        // Refuses a move that is not downward or that reads past the image; moves made before it
        // have already been copied.
        if (to >= from || from > disk_.size() || disk_.size() - from < bytes)
            return EditResult::Refusal("blocks " + std::to_string(move.from) + " on lie past the image's end: refused");
        std::copy(disk_.begin() + static_cast<std::ptrdiff_t>(from), disk_.begin() + static_cast<std::ptrdiff_t>(from + bytes),
                  disk_.begin() + static_cast<std::ptrdiff_t>(to));
    }
    return Finish(*directory, plan, std::move(result));
}

EditResult Rt11Editor::Finish(const Directory& directory, std::vector<std::string>& plan, EditResult result) {
    // Notes are issued only after every changed segment is stored; when storing fails, the plan is
    // dropped and the refusal returned.
    if (!StoreDirectory(directory, disk_)) return EditResult::Refusal("the directory lies past the image's end: refused");
    for (std::string& line : plan) Note(std::move(line));
    return result;
}

// The file's bytes from its first block, the rest of its last block zero.
bool Rt11Editor::WriteData(std::int64_t firstBlock, std::uint16_t blocks, const std::vector<std::uint8_t>& data) {
    // The block number is converted to a byte offset before the cast, so the product is formed in
    // 64 bits.
    return putField(disk_, static_cast<std::size_t>(firstBlock * kBlockSize), blocks * kBlockBytes, data);
}

}  // namespace

std::unique_ptr<DiskEditor> CreateRt11Editor(std::vector<std::uint8_t>& disk, FileDate today) {
    // The editor holds a reference to disk, so the vector must outlive it.
    return std::make_unique<Rt11Editor>(disk, today);
}

std::optional<std::vector<std::uint8_t>> MakeBlankRt11Disk(std::int64_t blocks, std::string& refusal) {
    // The range follows from the constants above: at least 15 blocks, at most 65535.
    if (blocks < kFewestBlankBlocks || blocks > kMostBlankBlocks) {
        refusal = "an RT-11 disk has " + std::to_string(kFewestBlankBlocks) + " to " +
                  std::to_string(kMostBlankBlocks) + " blocks: its directory takes blocks 0-" +
                  std::to_string(kBlankDataStart - 1) + ", and an empty area's size is one word";
        return std::nullopt;
    }
    // Zero-filled, so word 0 is the HALT the comment above describes, and every byte not written
    // below stays 0.
    std::vector<std::uint8_t> disk(static_cast<std::size_t>(blocks * kBlockSize), 0);
    putText(disk, kNoBootTextOffset, kNoBootText);
    const std::size_t home = kHomeBlock * kBlockSize;
    putLe16(disk, home + kFirstSegmentOffset, kPackClusterSize);
    putLe16(disk, home + kDirStartOffset, kDefaultDirStartBlock);
    putLe16(disk, home + kVersionOffset, kVersionV05);
    putText(disk, home + kVolumeIdOffset, kVolumeId);
    putText(disk, home + kOwnerOffset, kOwner);
    putText(disk, home + kSystemIdOffset, kSystemId);

    // Only segment 1 is written and linked. The other three counted segments stay zero bytes until
    // SplitSegment takes them into the chain.
    Segment segment;
    segment.number = 1;
    segment.diskByte = SegmentByte(kDefaultDirStartBlock, segment.number);
    segment.changed = true;
    segment.SetWord(kTotalSegmentsOffset, kBlankSegments);
    segment.SetWord(kHighestSegmentOffset, segment.number);
    segment.SetWord(kDataStartOffset, kBlankDataStart);
    Entry empty(kEntrySize, 0);
    putLe16(empty, kStatusOffset, kEmptyArea);
    // One area covers every data block. For example, 15 blocks gives an area of 1, and 65535 gives
    // 65521.
    putLe16(empty, kBlocksOffset, static_cast<std::uint16_t>(blocks - kBlankDataStart));
    segment.entries.push_back(std::move(empty));
    Directory directory;
    directory.chain.push_back(std::move(segment));
    // The return value is ignored here: the image has at least 15 blocks, more than the directory
    // area that ends before block 14.
    StoreDirectory(directory, disk);
    return disk;
}

}  // namespace volcat
