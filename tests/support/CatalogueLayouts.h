#pragma once
// Catalogue records and data placement of the formats whose catalogues lie past
// block 0 in their own layouts: ANDOS and DX-DOS (a FAT), HC-DOS (a cluster map),
// RT-11 (a directory segment) and CSIDOS3.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "support/BlockZero.h"
#include "support/DiskBuilder.h"

namespace volcat::test {

constexpr std::size_t kDiskBlock = 512;

struct Day {
    int year, month, day;
};

// A name field's bytes in BK codes, padded with spaces: for records that take raw bytes.
inline std::string BkField(std::wstring_view text, std::size_t width) {
    std::string field(width, ' ');
    EncodeBkText(text, width, std::span(reinterpret_cast<std::uint8_t*>(field.data()), width));
    return field;
}

// ANDOS and DX-DOS: the boot sector of FatBootSector (512-byte sectors, four to a
// cluster, two FAT copies of two sectors, 112 root entries), so the first FAT is at
// byte 512, the root directory at 2560 and cluster 2 at 6144.
constexpr std::size_t kFatStart = 512;
constexpr std::size_t kFatRoot = 2560;
constexpr std::size_t kFatData = 6144;
constexpr std::size_t kFatCluster = 2048;

struct FatEntry {
    std::wstring name;
    std::wstring extension = {};
    std::uint8_t defines = 0;  // the directory this entry is
    std::uint8_t holder = 0;   // the directory that holds it
    std::uint16_t address = 0;
    std::uint16_t date = 0;
    std::uint16_t cluster = 0;
    std::uint32_t length = 0;
};

inline DiskBuilder& PutFatEntry(DiskBuilder& disk, std::size_t index, const FatEntry& e) {
    const std::size_t at = kFatRoot + 32 * index;
    return disk.bk(at, e.name, 8).bk(at + 8, e.extension, 3).byte(at + 20, e.defines).byte(at + 21, e.holder)
        .word(at + 22, e.address).word(at + 24, e.date).word(at + 26, e.cluster).dword(at + 28, e.length);
}

// The 12-bit entry of a cluster in the first FAT, keeping its neighbour's nibble.
inline DiskBuilder& SetFatLink(DiskBuilder& disk, std::size_t cluster, std::uint16_t link) {
    const std::size_t at = kFatStart + cluster * 3 / 2;
    const std::uint16_t old = static_cast<std::uint16_t>(disk.bytes()[at] | (disk.bytes()[at + 1] << 8));
    const std::uint16_t word = cluster % 2 == 0 ? static_cast<std::uint16_t>((old & 0xF000) | link)
                                                : static_cast<std::uint16_t>((old & 0x000F) | (link << 4));
    return disk.word(at, word);
}

inline std::uint16_t FatDate(const Day& day) {
    return static_cast<std::uint16_t>((day.year - 1980) << 9 | day.month << 5 | day.day);
}

inline std::size_t ClusterByte(std::size_t cluster) { return kFatData + (cluster - 2) * kFatCluster; }

// data spread over these clusters, chained in this order; the last cluster's link
// is lastLink (the end mark unless a test says otherwise).
inline DiskBuilder& PutFatChain(DiskBuilder& disk, const std::vector<std::uint16_t>& clusters, std::string_view data,
                                std::uint16_t lastLink = 0xFFF) {
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        const std::size_t from = std::min<std::size_t>(i * kFatCluster, data.size());
        disk.text(ClusterByte(clusters[i]), data.substr(from, kFatCluster));
        SetFatLink(disk, clusters[i], i + 1 < clusters.size() ? clusters[i + 1] : lastLink);
    }
    return disk;
}

// HC-DOS: the cluster map of 800 bytes at byte 512, catalogue records of 22 bytes
// from 1312 on, numbered from 1 (record 1 is not listed); cluster j lies at j * 1024.
constexpr std::size_t kHcdosMap = 512;
constexpr std::size_t kHcdosCluster = 1024;

inline DiskBuilder& PutHcdosRecord(DiskBuilder& disk, std::size_t number, std::string_view name16,
                                   std::uint16_t address = 0, std::uint16_t length = 0) {
    const std::size_t at = 1312 + 22 * (number - 1);
    return disk.fill(at, 16, ' ').text(at, name16).word(at + 16, address).word(at + 18, length);
}

// data of file number in these clusters (ascending), each marked in the map.
inline DiskBuilder& PutHcdosClusters(DiskBuilder& disk, std::size_t number, const std::vector<std::size_t>& clusters,
                                     std::string_view data) {
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        const std::size_t from = std::min<std::size_t>(i * kHcdosCluster, data.size());
        disk.text(clusters[i] * kHcdosCluster, data.substr(from, kHcdosCluster));
        disk.byte(kHcdosMap + clusters[i], static_cast<std::uint8_t>(number));
    }
    return disk;
}

// RT-11: one directory segment at block 6 whose files start at block 20.
constexpr std::size_t kRt11Segment = 6 * kDiskBlock;
constexpr std::size_t kRt11DataBlock = 20;

struct Rt11Entry {
    std::string name;
    std::string type;
    std::uint16_t blocks = 1;
    std::uint16_t date = 0;
};

inline std::uint16_t Rt11Date(const Day& day) {
    const int years = day.year - 1972;
    return static_cast<std::uint16_t>((years / 32) << 14 | day.month << 10 | day.day << 5 | (years % 32));
}

inline DiskBuilder& Rt11Directory(DiskBuilder& disk, const std::vector<Rt11Entry>& entries) {
    Rt11Marks(disk);
    disk.word(kRt11Segment, 4).word(kRt11Segment + 2, 0).word(kRt11Segment + 4, 1).word(kRt11Segment + 6, 0)
        .word(kRt11Segment + 8, kRt11DataBlock);
    std::size_t at = kRt11Segment + 10;
    for (const Rt11Entry& e : entries) {
        disk.word(at, 02000).radix50(at + 2, e.name, 2).radix50(at + 6, e.type, 1).word(at + 8, e.blocks)
            .word(at + 12, e.date);
        at += 14;
    }
    return disk.word(at, 04000);
}

// CSIDOS3: entries of 20 bytes after each catalogue block's 12-byte header from
// block 2 on (slots of the first block); status n + 1 puts an entry in directory n.
inline DiskBuilder& PutCsidosEntry(DiskBuilder& disk, std::size_t slot, std::uint8_t status, std::string_view name11,
                                   std::uint8_t mode, std::uint16_t firstBlock, std::uint16_t address,
                                   std::uint16_t length) {
    const std::size_t at = 02000 + 12 + 20 * slot;
    return disk.byte(at, status).text(at + 2, name11).byte(at + 13, mode).word(at + 14, firstBlock)
        .word(at + 16, address).word(at + 18, length);
}

}  // namespace volcat::test
