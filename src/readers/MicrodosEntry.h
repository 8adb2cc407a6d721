#pragma once
// The 24-byte catalogue entry shared by MicroDOS, MKDOS, AO-DOS and NORD, with
// the rules the four formats have in common. Block 0 holds the entry count at
// byte 24 (octal 30); the table starts at byte 320 (octal 500).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "image/ByteOrder.h"
#include "image/CFlpImage.h"
#include "image/CatalogItem.h"

namespace volcat {

constexpr std::int64_t kMicrodosCatalogStart = 0500;
constexpr std::size_t kMicrodosEntryCountOffset = 030;
// Blocks 0-9 hold the catalogue: (5120 - 320) / 24 = 200 entry slots.
constexpr std::int64_t kMicrodosCatalogueBlocks = 10;
constexpr std::int64_t kMicrodosSlots = 200;
// Block 0 words the family keeps beside the count: blocks used (or the end of the
// last extent), the disk size and the first data block.
constexpr std::size_t kMicrodosUsedWord = 032;
constexpr std::size_t kMicrodosSizeWord = 0466;
constexpr std::size_t kMicrodosFirstDataWord = 0470;
// The family's mark in block 0.
constexpr std::size_t kMicrodosMarkOffset = 0400;
constexpr std::uint16_t kMicrodosMark = 0123456;
constexpr std::uint8_t kDirectoryNameMarker = 0177;

struct MicrodosEntry {
    static constexpr std::size_t kSize = 24;
    static constexpr std::size_t kNameAt = 2;
    static constexpr std::size_t kNameWidth = 14;
    // A directory's name follows the 127 marker.
    static constexpr std::size_t kDirectoryNameAt = 3;
    static constexpr std::size_t kDirectoryNameWidth = 13;
    static constexpr std::size_t kFirstBlockAt = 020;
    static constexpr std::size_t kBlocksAt = 022;
    static constexpr std::size_t kAddressAt = 024;
    static constexpr std::size_t kLengthAt = 026;
    std::array<std::uint8_t, kSize> raw{};

    std::uint8_t status() const { return raw[0]; }
    std::uint8_t dirNo() const { return raw[1]; }
    ByteSpan nameField() const { return field(raw, kNameAt, kNameWidth); }
    std::uint8_t nameByte(std::size_t i) const { return byteAt(raw, kNameAt + i); }
    std::uint16_t firstBlock() const { return le16(raw, kFirstBlockAt); }
    std::uint16_t blocks() const { return le16(raw, kBlocksAt); }
    std::uint16_t address() const { return le16(raw, kAddressAt); }
    std::uint16_t lengthLow() const { return le16(raw, kLengthAt); }

    // For writers: each sets one field.
    void setStatus(std::uint8_t value) { raw[0] = value; }
    void setDirNo(std::uint8_t value) { raw[1] = value; }
    std::span<std::uint8_t> nameBytes() { return std::span(raw).subspan(kNameAt, kNameWidth); }
    void setFirstBlock(std::uint16_t value) { putLe16(raw, kFirstBlockAt, value); }
    void setBlocks(std::uint16_t value) { putLe16(raw, kBlocksAt, value); }
    void setAddress(std::uint16_t value) { putLe16(raw, kAddressAt, value); }
    void setLengthLow(std::uint16_t value) { putLe16(raw, kLengthAt, value); }

    bool HasDirectoryMarker() const { return nameByte(0) == kDirectoryNameMarker; }
    // Each name is assigned to out in the storage out already has.
    // The directory name after the 127 marker: entry bytes 3..15, trimmed.
    void AssignMarkedDirectoryName(std::wstring& out) const;
    // The 14-byte name, trimmed.
    void AssignTrimmedName(std::wstring& out) const;
    // The 14-byte name through NormalizeFileName.
    void AssignFileName(std::wstring& out) const;
    // A bad-block entry with an empty name is named "BAD".
    void ApplyBadRule();
};

// What one raw entry is in a format: the one reading the usage checks, the editors
// and the listing's count share, so that none of them sees a different catalogue.
enum class EntryRole { kEnd, kFile, kDirectory, kLogicalDisk, kBad, kFree };
using EntryRoleOf = EntryRole (*)(const MicrodosEntry&);

// How a format bounds its catalogue.
struct MicrodosCatalogueShape {
    EntryRoleOf roleOf = nullptr;
    std::int64_t slots = kMicrodosSlots;
    // Word 030 counts free areas too (AO-DOS, NORD), or only the other entries (MKDOS).
    bool countsFreeAreas = true;
    // The entry after the counted ones is the tail of free space (not in MicroDOS).
    bool hasTail = true;
};

// A catalogue in slot order: the counted entries with the free areas between them,
// then the tail (an end marker or the entry after the counted ones).
struct MicrodosCatalogue {
    std::int64_t counted = 0;  // word 030
    std::int64_t seen = 0;     // the body's entries that word 030 counts
    std::vector<MicrodosEntry> body;
    std::optional<MicrodosEntry> tail;
    // The tail is an end marker.
    bool ended = false;
};

// Whether word 030 counts an entry of this role.
bool CountedRole(const MicrodosCatalogueShape& shape, EntryRole role);
// Reads the slots from bytes that begin with the catalogue's first slot; a slot the
// bytes do not hold whole ends the reading without a tail.
MicrodosCatalogue ReadMicrodosCatalogue(ByteSpan slots, std::uint16_t counted, const MicrodosCatalogueShape& shape);
// The same from the disk: block 0 into bootBlock, then the slots from catalogStart.
// False when block 0 cannot be read.
bool ReadMicrodosCatalogue(CFlpImage& disk, std::int64_t catalogStart, const MicrodosCatalogueShape& shape,
                           MicrodosCatalogue& catalogue);

// Reads block 0 into bootBlock and positions the file at the catalogue start.
bool ReadMicrodosPreamble(CFlpImage& disk, std::int64_t catalogStart = kMicrodosCatalogStart);
std::uint16_t MicrodosEntryCount(const CFlpImage& disk);
bool ReadMicrodosEntry(CFlpImage& disk, MicrodosEntry& entry);

// Trims the name, then the base before the last dot; an empty extension drops the dot.
std::wstring NormalizeFileName(std::wstring_view text);
void AssignNormalizedFileName(std::wstring& out, std::wstring_view text);
// The same for a text with nothing to trim at its ends.
void AssignTrimmedFileName(std::wstring& out, std::wstring_view trimmed);

// The 16-bit length extended by the block count: every 128 blocks add 64 KiB.
std::int32_t MicrodosLength(std::uint16_t blocks, std::uint16_t lengthLow);

// Item builders for the formats that extend this entry (MKDOS, AO-DOS, NORD).
// A file: the normalized name, address, blocks, start and the length rule. Which
// directory holds it differs by format, so parentDir is left to the reader.
CatalogItem MicrodosFileItem(const MicrodosEntry& entry, std::int32_t attributes);
// A directory named after the 127 marker, numbered by the whole status byte and
// held by the whole dirNo byte.
CatalogItem MarkedDirectoryItem(const MicrodosEntry& entry, std::int32_t attributes);
// A logical disk is as long as its whole size in blocks; its length word means nothing.
void MakeLogicalDisk(CatalogItem& item, const MicrodosEntry& entry);

}  // namespace volcat
