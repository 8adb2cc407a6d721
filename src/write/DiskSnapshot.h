#pragma once
// What the readers see of one disk image: every entry of its catalogue by the
// path the listing gives it, the data of its files, and its usage checks. A
// change to an image is verified by comparing the snapshots of the image and of
// its changed copy.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/CatalogItem.h"
#include "image/DiskUsage.h"
#include "image/FileData.h"
#include "listing/OsType.h"

namespace volcat {

struct SnapshotEntry {
    CatalogItem item;
    bool directory = false;
    // Files and logical disks: their bytes as extraction gives them, and how the
    // reading ended.
    std::vector<std::uint8_t> data;
    FileDataResult read;
    // Files and logical disks of a format that keeps each file in one run of
    // blocks: the bytes of the blocks the catalogue gives the entry, which its data
    // may run past (an MKDOS length word that states more than the entry's
    // blocks), and how their reading ended. Empty where the data is all an entry
    // owns (the clusters of an ANDOS file's chain).
    std::optional<std::vector<std::uint8_t>> own;
    FileDataResult ownRead;
};

struct DiskSnapshot {
    OsType osType = OS_UNKNOWN;
    std::int64_t imageLength = 0;
    // By path: "/GAMES" for a directory, "/GAMES/TETRIS.BIN" for a file; a second
    // entry of the same path is kept as path + "\x01" + its number (2, 3, ...).
    std::map<std::wstring, SnapshotEntry> entries;
    DiskUsage usage;
};

// The snapshot of the disk at offset 0 of the image file, or empty with the
// reason: a file that cannot be read, a format VOLCAT does not know, or data
// beyond what a disk of that length can hold (a catalogue whose files overlap
// without end).
std::optional<DiskSnapshot> TakeSnapshot(const std::string& imagePath, std::string& why);
// The same of an image held in memory, read through a memory file.
std::optional<DiskSnapshot> TakeSnapshotOfBytes(std::span<const std::uint8_t> disk, std::string& why);

// The key a path's nth entry (from 1) has in DiskSnapshot::entries.
std::wstring SnapshotKey(const std::wstring& path, int occurrence = 1);

}  // namespace volcat
