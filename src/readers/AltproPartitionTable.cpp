/*
 * Reads the AltPro partition table. The first block decides whether an HDI header shifts the disk
 * by one block. The disk's block 7 is then read, un-inverted and taken as 16-bit words counted
 * back from its end. Geometry and count are checked, then a checksum over the count and partition
 * words, before any partition is taken.
 */
#include "readers/AltproPartitionTable.h"

#include <array>
#include <numeric>

#include "image/ByteOrder.h"

namespace volcat {

namespace {

constexpr std::size_t kHdiSignatureOffset = 510;
constexpr std::uint8_t kHdiSignature = 0xA5;
constexpr std::int64_t kTableBlock = 7;
constexpr std::uint16_t kChecksumSeed = 012701;
constexpr std::size_t kTableWords = 256;

using Block = std::array<std::uint8_t, 512>;

// An HDI header ends in 0xA5 at byte 510 and its 512 bytes sum to 0 modulo 256.
bool HasHdiHeader(const Block& first) {
    const unsigned sum = std::accumulate(first.begin(), first.end(), 0u);
    return first[kHdiSignatureOffset] == kHdiSignature && sum % 256 == 0;
}

}  // namespace

std::optional<AltproDisk> ReadAltproDisk(ImageFile& file) {
    Block first{};
    if (file.ReadAt(0, first) != first.size()) return std::nullopt;
    AltproDisk disk;
    disk.hasHdiHeader = HasHdiHeader(first);
    const std::int64_t diskStartBlock = disk.hasHdiHeader ? 1 : 0;

    Block table{};
    if (file.ReadAt((diskStartBlock + kTableBlock) * 512, table) != table.size()) return std::nullopt;
    // The disk stores its bytes inverted, so every word below is read only after this pass.
    for (std::uint8_t& byte : table) byte = static_cast<std::uint8_t>(~byte);
    const auto word = [&table](std::size_t index) { return le16(table, 2 * index); };

    disk.cylinders = word(255);
    disk.heads = word(254);
    disk.sectorsPerTrack = word(253);
    const std::size_t count = word(252) & 0xFF;
    if (disk.cylinders == 0 || disk.heads == 0 || disk.sectorsPerTrack == 0 || count == 0) return std::nullopt;
    // Geometry, count, the partition pairs and the checksum must fit in the block.
    if (4 + 2 * count + 1 > kTableWords) return std::nullopt;

    std::uint32_t checksum = kChecksumSeed;
    // With count 2, the sum covers words 248 to 255 (two partition pairs, the count and the
    // geometry), and the checksum is word 247. Only the low 16 bits of the sum are compared.
    for (std::size_t index = 252 - 2 * count; index < kTableWords; ++index) checksum += word(index);
    if (word(251 - 2 * count) != static_cast<std::uint16_t>(checksum)) return std::nullopt;

    for (std::size_t i = 0; i < count; ++i) {
        // The start word counts tracks. For example, word 10 with 16 sectors per track and an HDI
        // header gives block 161.
        const std::int64_t startBlock =
            static_cast<std::int64_t>(word(251 - 2 * i)) * disk.sectorsPerTrack + diskStartBlock;
        disk.partitions.push_back({static_cast<std::int32_t>(static_cast<std::uint32_t>(startBlock)),
                                   word(250 - 2 * i)});
    }
    return disk;
}

}  // namespace volcat
