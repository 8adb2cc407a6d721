#include "write/DiskSnapshot.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>

#include "image/CFlpImage.h"
#include "listing/FormatDetector.h"
#include "listing/ReaderFactory.h"
#include "write/HostWrites.h"

namespace volcat {

namespace {

// Data read for all files together, their own blocks and their data as
// extraction reads it, as a multiple of the image's length: a sound disk gives
// each block to one file at most, and an MKDOS length word may state more than
// its entry's blocks.
constexpr std::int64_t kMostDataPerImageByte = 3;
// No directory tree of these formats is deeper than its count of directories.
constexpr int kMostDirectoryDepth = 256;

// The path of directory number directory, from the directory entries' names and
// parents; empty when it cannot be reached from the root.
std::optional<std::wstring> DirectoryPath(const std::map<std::int32_t, const CatalogItem*>& directories,
                                          std::int32_t directory) {
    std::wstring path;
    for (int depth = 0; directory != 0; ++depth) {
        const auto found = directories.find(directory);
        if (found == directories.end() || depth > kMostDirectoryDepth) return std::nullopt;
        path.insert(0, L"/" + found->second->name);
        directory = found->second->parentDir;
    }
    return path;
}

// Formats whose files each lie in one run of blocks from their first block, as
// many as the entry's block count; the others chain clusters (ANDOS, DX-DOS) or
// number them (HC-DOS), and their data as extraction reads it is all an entry owns.
bool KeepsFilesAsBlockRuns(OsType type) { return type != OS_ANDOS && type != OS_DXDOS && type != OS_HCDOS; }

// A NORD disk is written into its NORD logical disks: their entries are read with
// the disk's, under the logical disk's path, and their usage problems count as
// the disk's. No NORD disk seen holds more than one level of them.
constexpr int kMostNordNesting = 4;

// The entries reader lists, under prefix (a logical disk's path); false with why
// when their data would exceed what the image can hold.
bool AddEntries(CFlpImage& reader, const std::string& imagePath, const std::wstring& prefix, int nesting,
                DiskSnapshot& snapshot, std::int64_t& dataLeft, std::map<std::wstring, int>& occurrences,
                std::string& why) {
    std::map<std::int32_t, const CatalogItem*> directories;
    for (const CatalogItem& item : reader.Items())
        if ((item.attributes & ATTR_DIR) && !(item.attributes & (ATTR_FREE | ATTR_BAD)) && item.dirNumber != 0)
            directories.emplace(item.dirNumber, &item);

    for (const CatalogItem& item : reader.Items()) {
        if (item.attributes & (ATTR_FREE | ATTR_BAD)) continue;
        const auto directoryPath = DirectoryPath(directories, item.parentDir);
        if (!directoryPath) continue;
        const std::wstring path = prefix + *directoryPath + L"/" + item.name;
        SnapshotEntry entry{item, (item.attributes & ATTR_DIR) != 0, {}, {}, {}, {}};
        const auto readInto = [&](const CatalogItem& what, std::vector<std::uint8_t>& into, FileDataResult& read) {
            read = reader.ReadFileData(what, static_cast<std::uint64_t>(std::max<std::int64_t>(dataLeft, 0)),
                                       [&](ByteSpan bytes) {
                                           into.insert(into.end(), bytes.begin(), bytes.end());
                                           return true;
                                       });
            dataLeft -= static_cast<std::int64_t>(into.size());
            return read.end != FileDataEnd::kLimitReached;
        };
        bool withinLimit = true;
        if (!entry.directory) {
            withinLimit = readInto(item, entry.data, entry.read);
            if (withinLimit && KeepsFilesAsBlockRuns(reader.osType)) {
                CatalogItem blocks = item;
                blocks.length = static_cast<std::int32_t>(
                    std::clamp<std::int64_t>(std::int64_t{item.blockCount} * kBlockSize, 0, INT32_MAX));
                withinLimit = readInto(blocks, entry.own.emplace(), entry.ownRead);
            }
        }
        if (!withinLimit) {
            why = "its files hold more data than the image";
            return false;
        }
        snapshot.entries.emplace(SnapshotKey(path, ++occurrences[path]), std::move(entry));
        if (!(item.attributes & ATTR_LOGDISK) || reader.osType != OS_NORD || nesting >= kMostNordNesting) continue;
        // Where the listing finds the logical disk, counted from the outermost NORD disk.
        const std::int64_t offset = reader.imageOffset + static_cast<std::int64_t>(item.startBlock) * kBlockSize;
        // The detection and the nested reader take the image's file: the entries
        // still to come read through it again.
        reader.CloseImage();
        bool added = true;
        auto nested = DetectFormat(imagePath, offset).osType == OS_NORD ? CreateReader(OS_NORD, imagePath, offset, false)
                                                                        : nullptr;
        if (nested && nested->fileOpen) {
            nested->osType = OS_NORD;
            nested->fileBlockOrigin = reader.fileBlockOrigin;
            nested->diskSize = item.length;
            nested->ReadCatalog();
            const DiskUsage usage = nested->MeasureUsage();
            for (const std::wstring& problem : usage.problems) snapshot.usage.problems.push_back(L"in " + path + L", " + problem);
            for (const std::wstring& space : usage.unowned) snapshot.usage.unowned.push_back(L"in " + path + L", " + space);
            snapshot.usage.unownedBlocks += usage.unownedBlocks;
            added = AddEntries(*nested, imagePath, path, nesting + 1, snapshot, dataLeft, occurrences, why);
        }
        nested.reset();
        reader.OpenImage();
        if (!added) return false;
    }
    return true;
}

}  // namespace

std::wstring SnapshotKey(const std::wstring& path, int occurrence) {
    return occurrence <= 1 ? path : path + L'\x01' + std::to_wstring(occurrence);
}

std::optional<DiskSnapshot> TakeSnapshot(const std::string& imagePath, std::string& why) {
    const Detection detection = DetectFormat(imagePath, 0);
    auto reader = CreateReader(detection.osType, imagePath, 0, false);
    if (!reader || !reader->fileOpen) {
        // Too short for any format's signature is no disk of one either.
        const bool noKnownFormat =
            detection.osType == OS_UNKNOWN || (detection.osType == OS_READ_ERROR && detection.hostError == 0);
        why = noKnownFormat ? "not a disk of a known format"
              : detection.hostError != 0 ? std::string("it cannot be read: ") + std::strerror(detection.hostError)
                                         : "the image cannot be read";
        return std::nullopt;
    }
    reader->osType = detection.osType;
    reader->diskSize = detection.imageLength;
    reader->ReadCatalog();

    DiskSnapshot snapshot;
    snapshot.osType = detection.osType;
    snapshot.imageLength = detection.imageLength;
    snapshot.usage = reader->MeasureUsage();
    std::int64_t dataLeft = kMostDataPerImageByte * detection.imageLength;
    std::map<std::wstring, int> occurrences;
    if (!AddEntries(*reader, imagePath, L"", 0, snapshot, dataLeft, occurrences, why)) return std::nullopt;
    return snapshot;
}

std::optional<DiskSnapshot> TakeSnapshotOfBytes(std::span<const std::uint8_t> disk, std::string& why) {
    const int descriptor = ::memfd_create("volcat-disk", MFD_CLOEXEC);
    if (descriptor < 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    std::optional<DiskSnapshot> snapshot;
    if (WriteBytesAt(descriptor, disk, 0, "a memory file", why))
        snapshot = TakeSnapshot("/proc/self/fd/" + std::to_string(descriptor), why);
    ::close(descriptor);
    return snapshot;
}

}  // namespace volcat
