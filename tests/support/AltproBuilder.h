/*
 * AltproTableWords lays out the partition table in plain words. AltproImage writes the complement
 * of each of those words into the disk's block 7, then places each part's content, complemented
 * byte by byte, at its start track. Passing tableWords lets a test supply a malformed table while
 * the parts still decide where content goes.
 */
#pragma once
// Builds an AltPro hard-disk image: an optional HDI header, the inverted partition
// table in the disk's block 7, and partitions whose contents are stored inverted.

#include <optional>
#include <vector>

#include "support/DiskBuilder.h"

namespace volcat::test {

struct AltproPart {
    std::uint16_t startTrack = 0;
    std::uint16_t blocks = 0;
    std::optional<DiskBuilder> content;
};

struct AltproGeometry {
    std::uint16_t cylinders = 200;
    std::uint16_t heads = 4;
    std::uint16_t sectorsPerTrack = 16;
};

// The 256 table words, checksum included, before inversion.
inline std::vector<std::uint16_t> AltproTableWords(const AltproGeometry& geometry, const std::vector<AltproPart>& parts,
                                                   std::uint16_t countWord) {
    // Words 255 down to 253 hold the geometry and word 252 the count; part i's start track and
    // block count sit at words 251 - 2i and 250 - 2i.
    std::vector<std::uint16_t> words(256, 0);
    words[255] = geometry.cylinders;
    words[254] = geometry.heads;
    words[253] = geometry.sectorsPerTrack;
    words[252] = countWord;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        words[251 - 2 * i] = parts[i].startTrack;
        words[250 - 2 * i] = parts[i].blocks;
    }
    // Only the count word's low byte counts parts. The checksum, seeded with 012701, sums words
    // 252 - 2*count to 255 and lands just below the last pair: with two parts it sums words
    // 248..255 into word 247. A count above 125 leaves no room, so no checksum is written.
    const std::size_t count = countWord & 0xFF;
    if (4 + 2 * count + 1 <= 256) {
        std::uint32_t sum = 012701;
        for (std::size_t i = 252 - 2 * count; i < 256; ++i) sum += words[i];
        words[251 - 2 * count] = static_cast<std::uint16_t>(sum);
    }
    return words;
}

inline DiskBuilder AltproImage(bool hdiHeader, const std::vector<AltproPart>& parts, AltproGeometry geometry = {},
                               std::optional<std::vector<std::uint16_t>> tableWords = std::nullopt) {
    DiskBuilder file;
    const std::size_t diskStart = hdiHeader ? 512 : 0;
    if (hdiHeader) {
        file.text(0x36, "HDI header of the test").byte(510, 0xA5);
        unsigned sum = 0;
        for (const std::uint8_t b : file.bytes()) sum += b;
        // Makes the 512 header bytes sum to 0 mod 256; a sum already at 0 gives 256, which the
        // cast stores as 0.
        file.byte(511, static_cast<std::uint8_t>(256 - sum % 256));
    }
    const auto words = tableWords ? *tableWords
                                  : AltproTableWords(geometry, parts, static_cast<std::uint16_t>(parts.size()));
    for (std::size_t i = 0; i < 256; ++i) file.word(diskStart + 7 * 512 + 2 * i, static_cast<std::uint16_t>(~words[i]));
    for (const AltproPart& part : parts) {
        if (!part.content) continue;
        // For example, start track 10 with 16 sectors of 512 bytes lies 81920 bytes past the
        // disk's start.
        const std::size_t at = diskStart + std::size_t{part.startTrack} * geometry.sectorsPerTrack * 512;
        DiskBuilder inverted(part.content->size());
        for (std::size_t i = 0; i < part.content->size(); ++i)
            inverted.byte(i, static_cast<std::uint8_t>(~part.content->bytes()[i]));
        file.embed(at, inverted);
    }
    return file;
}

}  // namespace volcat::test
