#pragma once
// CSIDOS3: a fixed catalogue of 200 twenty-byte entries in blocks 2..9; a
// directory tree is built from the entries' status bytes. No logical disks.
// The catalogue's layout and the reading of its slots are shared with the
// editor, which changes entries in place.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/ByteOrder.h"
#include "image/CFlpImage.h"

namespace volcat {

// Eight catalogue blocks from block 2, each a 12-byte header and 25 entries.
constexpr std::int64_t kCsidos3CatalogueStart = 02000;
constexpr int kCsidos3CatalogueBlocks = 8;
constexpr int kCsidos3EntriesPerBlock = 25;
constexpr int kCsidos3Slots = kCsidos3CatalogueBlocks * kCsidos3EntriesPerBlock;
constexpr std::size_t kCsidos3HeaderSize = 12;
constexpr std::size_t kCsidos3CatalogueBytes = kCsidos3CatalogueBlocks * 512;
// Word 1 of the first catalogue block's header: the disk size in blocks. Data
// starts after the ten blocks of boot and catalogue.
constexpr std::size_t kCsidos3DiskSizeOffset = 2;
constexpr std::int64_t kCsidos3FirstDataBlock = 10;

// Status byte: 1..200 put the entry in directory status - 1; 203..253 mean
// nothing and leave a plain root entry.
constexpr std::uint8_t kCsidos3EndOfCatalog = 0;
constexpr std::uint8_t kCsidos3LastDirectoryStatus = 200;
constexpr std::uint8_t kCsidos3BadArea = 201;
constexpr std::uint8_t kCsidos3NotListed = 202;
constexpr std::uint8_t kCsidos3FreeSpace = 254;
constexpr std::uint8_t kCsidos3Deleted = 255;

struct Csidos3Entry {
    static constexpr std::size_t kSize = 20;
    static constexpr std::size_t kStatus = 0;
    static constexpr std::size_t kFlags = 1;
    static constexpr std::size_t kName = 2;
    static constexpr std::size_t kFileNameWidth = 8;
    static constexpr std::size_t kExtension = 012;
    static constexpr std::size_t kExtensionWidth = 3;
    static constexpr std::size_t kDirNameWidth = 11;
    static constexpr std::size_t kMode = 015;  // file: length unit and machine code; directory: its number + 1
    static constexpr std::size_t kFirstBlock = 016;
    static constexpr std::size_t kLoadAddress = 020;
    static constexpr std::size_t kLength = 022;

    static constexpr std::uint8_t kProtected = 0200;      // in kFlags
    static constexpr std::uint8_t kLengthInBlocks = 0200;  // in a file's kMode
    static constexpr std::uint8_t kMachineCode = 0177;     // in a file's kMode

    std::array<std::uint8_t, kSize> raw{};

    std::uint8_t status() const { return raw[kStatus]; }
    std::uint8_t mode() const { return raw[kMode]; }
    std::uint16_t firstBlock() const { return le16(raw, kFirstBlock); }
    std::uint16_t loadAddress() const { return le16(raw, kLoadAddress); }
    std::uint16_t lengthWord() const { return le16(raw, kLength); }
    bool IsProtected() const { return (raw[kFlags] & kProtected) != 0; }
    // A directory has no first block, load address or length.
    bool IsDirectory() const { return firstBlock() == 0 && loadAddress() == 0 && lengthWord() == 0; }
    // The length word counts blocks when bit 7 of the mode byte says so.
    std::int32_t Length() const { return lengthWord() * ((mode() & kLengthInBlocks) ? 512 : 1); }
    // The blocks a file, a free area or a deleted file claims; none for a directory.
    std::int64_t Blocks() const { return IsDirectory() ? 0 : BlocksFor(Length()); }
    // Free space (254) and deleted files (255): the room a new file may take.
    bool IsRoom() const { return status() == kCsidos3FreeSpace || status() == kCsidos3Deleted; }
    // Listed entries: every status but 202 and 254.
    bool IsListed() const { return status() != kCsidos3NotListed && status() != kCsidos3FreeSpace; }
};

// The byte of slot's entry, counted from the catalogue's first block.
constexpr std::size_t Csidos3SlotOffset(int slot) {
    return static_cast<std::size_t>(slot / kCsidos3EntriesPerBlock) * 512 + kCsidos3HeaderSize +
           static_cast<std::size_t>(slot % kCsidos3EntriesPerBlock) * Csidos3Entry::kSize;
}

// The catalogue's slots in order, up to the end marker (status 0) or as far as
// the bytes go.
struct Csidos3Catalogue {
    // Word 1 of block 2's header, when that header is held.
    std::optional<std::uint16_t> diskSize;
    std::vector<Csidos3Entry> slots;
    // A slot of status 0 follows the slots: the catalogue ends as it must.
    bool ended = false;
};

// Reads the catalogue from catalogue, the bytes from block 2 on (at most the
// eight catalogue blocks are read; fewer where the image ends).
Csidos3Catalogue ReadCsidos3Catalogue(ByteSpan catalogue);

// Byte 13 bits 0-6 of a file: the BK-0011M memory pages it loads into, as
// CSIDOS's SAVE writes "P0-P1" or "P0:P1" (":" marks a BK-0011M file) and its
// panel shows them. Code 0 is what SAVE writes without pages; the panel shows "1-1".
std::string Csidos3Pages(std::uint8_t code);
// The code of "P0-P1" or "P0:P1", pages 0 to 7; none for other text.
std::optional<std::uint8_t> Csidos3PageCode(std::string_view text);

// The item the listing shows for an entry.
CatalogItem Csidos3Item(const Csidos3Entry& entry);

class CFlpCsidos3 : public CFlpImage {
public:
    using CFlpImage::CFlpImage;
    ~CFlpCsidos3() override = default;
    int ReadCatalog() override;
    DiskUsage MeasureUsage() override;

private:
    // The catalogue blocks as far as the image holds them; none when the disk cannot be read.
    std::optional<Csidos3Catalogue> ReadSlots();
};

}  // namespace volcat
