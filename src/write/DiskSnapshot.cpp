#include "write/DiskSnapshot.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "image/CFlpImage.h"
#include "listing/FormatDetector.h"
#include "listing/ReaderFactory.h"
#include "write/HostWrites.h"

namespace volcat {

namespace {

// Data read for all files together, as a multiple of the image's length: a sound
// disk holds each byte in one file at most.
constexpr std::int64_t kMostDataPerImageByte = 2;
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

}  // namespace

std::wstring SnapshotKey(const std::wstring& path, int occurrence) {
    return occurrence <= 1 ? path : path + L'\x01' + std::to_wstring(occurrence);
}

std::optional<DiskSnapshot> TakeSnapshot(const std::string& imagePath, std::string& why) {
    const Detection detection = DetectFormat(imagePath, 0);
    auto reader = CreateReader(detection.osType, imagePath, 0, false);
    if (!reader || !reader->fileOpen) {
        why = detection.osType == OS_UNKNOWN ? "no BK disk format is recognised" : "the image cannot be read";
        return std::nullopt;
    }
    reader->osType = detection.osType;
    reader->diskSize = detection.imageLength;
    reader->ReadCatalog();

    DiskSnapshot snapshot;
    snapshot.osType = detection.osType;
    snapshot.imageLength = detection.imageLength;
    snapshot.usage = reader->MeasureUsage();

    std::map<std::int32_t, const CatalogItem*> directories;
    for (const CatalogItem& item : reader->Items())
        if ((item.attributes & ATTR_DIR) && !(item.attributes & (ATTR_FREE | ATTR_BAD)) && item.dirNumber != 0)
            directories.emplace(item.dirNumber, &item);

    std::int64_t dataLeft = kMostDataPerImageByte * detection.imageLength;
    std::map<std::wstring, int> occurrences;
    for (const CatalogItem& item : reader->Items()) {
        if (item.attributes & (ATTR_FREE | ATTR_BAD)) continue;
        const auto directoryPath = DirectoryPath(directories, item.parentDir);
        if (!directoryPath) continue;
        const std::wstring path = *directoryPath + L"/" + item.name;
        SnapshotEntry entry{item, (item.attributes & ATTR_DIR) != 0, {}, {}};
        if (!entry.directory) {
            entry.read = reader->ReadFileData(item, static_cast<std::uint64_t>(std::max<std::int64_t>(dataLeft, 0)),
                                              [&](ByteSpan bytes) {
                                                  entry.data.insert(entry.data.end(), bytes.begin(), bytes.end());
                                                  return true;
                                              });
            dataLeft -= static_cast<std::int64_t>(entry.data.size());
            if (entry.read.end == FileDataEnd::kLimitReached) {
                why = "its files hold more data than the image";
                return std::nullopt;
            }
        }
        snapshot.entries.emplace(SnapshotKey(path, ++occurrences[path]), std::move(entry));
    }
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
