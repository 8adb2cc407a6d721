#pragma once
// Disks of every format with known file contents, and the tree that extracting
// them should write: every folder and every file with its bytes, its header under
// --bin and its time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "e2e/E2eSupport.h"
#include "support/BlockZero.h"
#include "support/CatalogueLayouts.h"
#include "support/DiskBuilder.h"
#include "support/HostTree.h"
#include "support/MicrodosCatalog.h"

namespace volcat::test {

// The time every image of a test gets: files without a date of their own and
// every folder made for an image take it, to the nanosecond.
constexpr struct timespec kImageTime = {1500000000, 123456789};

inline void SetModificationTime(const std::filesystem::path& path, struct timespec time = kImageTime) {
    const struct timespec times[2] = {time, time};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

inline void WriteImage(const std::filesystem::path& path, const DiskBuilder& bytes) {
    bytes.writeTo(path);
    SetModificationTime(path);
}

// count bytes that no other file of a test holds: each call takes the next seed.
inline std::string FreshContent(std::size_t count) {
    static std::uint32_t seed = 1;
    std::uint32_t state = ++seed * 2654435761u;
    std::string bytes(count, '\0');
    for (char& byte : bytes) {
        state = state * 1664525u + 1013904223u;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

// A file that extraction should write: its path, its data (cut short where the
// disk is damaged), and the catalogue's load address and length that --bin puts
// in front of it.
struct WantFile {
    std::string path;
    std::string data;
    std::uint16_t loadAddress = 0;
    std::uint32_t length = 0;
    bool binHeader = true;      // RT-11 files have no load address
    std::optional<Day> day;     // the format's own date; else the image's time
};

// Folders and files by their paths below one folder ("" is that folder itself).
struct WantedContent {
    std::set<std::string> folders;
    std::vector<WantFile> files;

    // What inner holds, placed below the folder at path.
    void PlaceBelow(const std::string& path, const WantedContent& inner) {
        for (const std::string& folder : inner.folders) folders.insert(folder.empty() ? path : path + "/" + folder);
        for (WantFile file : inner.files) {
            file.path = path + "/" + file.path;
            files.push_back(std::move(file));
        }
    }
};

// A disk image and what extracting it should make below its own folder.
struct BuiltDisk : WantedContent {
    DiskBuilder bytes;
    bool rt11 = false;

    explicit BuiltDisk(std::size_t size = 0) : bytes(size) { folders = {""}; }

    // A file whose fresh data of length bytes lies from disk byte at on.
    BuiltDisk& File(const std::string& path, std::size_t at, std::uint32_t length, std::uint16_t loadAddress = 0,
                    std::optional<Day> day = std::nullopt) {
        std::string data = FreshContent(length);
        bytes.text(at, data);
        files.push_back({path, std::move(data), loadAddress, length, !rt11, day});
        return *this;
    }
    // A file of length 0, whose start block means nothing.
    BuiltDisk& EmptyFile(const std::string& path) {
        files.push_back({path, "", 0, 0, !rt11, std::nullopt});
        return *this;
    }
    BuiltDisk& Folder(const std::string& path) {
        folders.insert(path);
        return *this;
    }
    // What inner makes, below the folder of the entry at path (a logical disk).
    BuiltDisk& Adopt(const std::string& path, const BuiltDisk& inner) {
        PlaceBelow(path, inner);
        return *this;
    }
    // inner's bytes placed at disk byte at, walked as the logical disk at path.
    BuiltDisk& Holds(const std::string& path, std::size_t at, const BuiltDisk& inner) {
        bytes.embed(at, inner.bytes);
        return Adopt(path, inner);
    }
};

// The tree a run should write into DIR: the folders and files of its images.
struct WantTree : WantedContent {
    std::set<std::string> scannedFolders;  // between DIR and an image's folder: made now, any time

    // disk's tree in the folder at path below DIR.
    WantTree& Image(const std::string& path, const BuiltDisk& disk) {
        PlaceBelow(path, disk);
        return *this;
    }
};

inline std::string BinHeader(std::uint16_t loadAddress, std::uint32_t length) {
    const auto low = static_cast<std::uint16_t>(length & 0xFFFF);
    return {static_cast<char>(loadAddress & 0xFF), static_cast<char>(loadAddress >> 8), static_cast<char>(low & 0xFF),
            static_cast<char>(low >> 8)};
}

inline std::string WrittenBytes(const WantFile& file, bool binHeaders) {
    return (binHeaders && file.binHeader ? BinHeader(file.loadAddress, file.length) : std::string()) + file.data;
}

inline bool SameTime(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

inline struct timespec StartOfDay(const Day& day) {
    std::tm time{};
    time.tm_year = day.year - 1900;
    time.tm_mon = day.month - 1;
    time.tm_mday = day.day;
    return {::timegm(&time), 0};
}

// The extracted tree is exactly the wanted one: the same paths, every file's
// bytes, every file's and image folder's time.
inline void ExpectTree(const std::filesystem::path& top, const WantTree& want, bool binHeaders = false) {
    const HostTree tree = ReadHostTree(top);
    std::set<std::string> wanted = want.scannedFolders;
    wanted.insert(want.folders.begin(), want.folders.end());
    for (const WantFile& file : want.files) wanted.insert(file.path);
    std::set<std::string> found;
    for (const auto& [path, entry] : tree) found.insert(path);
    EXPECT_EQ(found, wanted);

    for (const std::string& folder : want.folders) {
        const auto entry = tree.find(folder);
        if (entry == tree.end()) continue;
        EXPECT_EQ(entry->second.kind, HostEntry::Kind::kFolder) << folder;
        EXPECT_TRUE(SameTime(entry->second.modified, kImageTime)) << folder;
    }
    for (const WantFile& file : want.files) {
        const auto entry = tree.find(file.path);
        if (entry == tree.end()) continue;
        EXPECT_EQ(entry->second.kind, HostEntry::Kind::kFile) << file.path;
        const std::string bytes = WrittenBytes(file, binHeaders);
        EXPECT_TRUE(entry->second.bytes == bytes)
            << file.path << ": " << entry->second.bytes.size() << " bytes written, " << bytes.size() << " wanted";
        const struct timespec time = file.day ? StartOfDay(*file.day) : kImageTime;
        EXPECT_TRUE(SameTime(entry->second.modified, time))
            << file.path << ": time " << entry->second.modified.tv_sec << "." << entry->second.modified.tv_nsec;
    }
}

// A file of fresh data in these clusters, chained in this order and ended; the
// last cluster's link is link (the end mark unless a test says otherwise).
inline BuiltDisk& FatFile(BuiltDisk& disk, const std::string& path, const std::vector<std::uint16_t>& clusters,
                          std::uint32_t length, std::uint16_t address = 0, std::optional<Day> day = std::nullopt,
                          std::uint16_t lastLink = 0xFFF) {
    std::string data = FreshContent(length);
    PutFatChain(disk.bytes, clusters, data, lastLink);
    // Clusters too few for the length: the file is what they hold.
    data.resize(std::min<std::size_t>(data.size(), clusters.size() * kFatCluster));
    disk.files.push_back({path, std::move(data), address, length, true, day});
    return disk;
}

inline BuiltDisk FatDisk(std::string_view label) {
    BuiltDisk disk(kFatData);
    FatBootSector(disk.bytes, label);
    return disk;
}

// File number's fresh data of length bytes in these clusters (ascending).
inline BuiltDisk& HcdosFile(BuiltDisk& disk, const std::string& path, std::size_t number,
                            const std::vector<std::size_t>& clusters, std::uint16_t length, std::uint16_t address = 0) {
    std::string data = FreshContent(length);
    PutHcdosClusters(disk.bytes, number, clusters, data);
    data.resize(std::min<std::size_t>(data.size(), clusters.size() * kHcdosCluster));
    disk.files.push_back({path, std::move(data), address, length, true, std::nullopt});
    return disk;
}

inline BuiltDisk HcdosDisk() {
    BuiltDisk disk(8 * kHcdosCluster);
    HcdosMarks(disk.bytes);
    PutHcdosRecord(disk.bytes, 1, "SYSTEM      .SYS", 0, 100);
    return disk;
}

// MicroDOS keeps every file in the root, whatever its directory byte says; its
// directories hold nothing.
inline BuiltDisk MicrodosDisk() {
    BuiltDisk disk(14 * kDiskBlock);
    MicrodosFamilyMark(disk.bytes);
    MicrodosCatalog(disk.bytes, 4,
                    {{0, 0, L"GAME.BIN", 10, 2, 01000, 700},
                     {0, 3, L"LOOSE", 12, 1, 0, 5},
                     {0, 0, L"EMPTY", 13, 1, 0, 0},
                     MarkedDirectory(3, 0, L"DOCS")});
    return disk.File("GAME.BIN", 10 * kDiskBlock, 700, 01000)
        .File("LOOSE", 12 * kDiskBlock, 5)
        .File("EMPTY", 13 * kDiskBlock, 0)
        .Folder("DOCS");
}

// One file of 100 bytes at block 10.
inline BuiltDisk OneFileDisk() {
    BuiltDisk disk(12 * kDiskBlock);
    MicrodosFamilyMark(disk.bytes);
    MicrodosCatalog(disk.bytes, 1, {{0, 0, L"ONE", 10, 1, 01000, 100}});
    return disk.File("ONE", 10 * kDiskBlock, 100, 01000);
}

}  // namespace volcat::test
