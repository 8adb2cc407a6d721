/*
 * Each helper writes the built disk to a file in a fresh TempDir and constructs the reader on that
 * path and an offset. It then sets diskSize, runs ReadCatalog and copies out the result code and
 * items before the folder is removed. PrintTo lets gtest print a CatalogItem in a failed
 * expectation.
 */
#pragma once
// Runs one reader on a built image and hands back what it read.

#include <ostream>
#include <string>
#include <vector>

#include "image/CatalogItem.h"
#include "support/DiskBuilder.h"
#include "support/TempDir.h"

namespace volcat::test {

struct CatalogRead {
    int result = -1;
    std::vector<CatalogItem> items;
};

template <typename Reader>
CatalogRead ReadCatalogOf(const DiskBuilder& disk, std::int64_t offset = 0) {
    TempDir dir;
    const auto path = dir / "disk.img";
    disk.writeTo(path);
    Reader reader(path.string(), offset);
    // diskSize is the length of the whole file, offset bytes included.
    reader.diskSize = static_cast<std::int64_t>(disk.size());
    CatalogRead read;
    read.result = reader.ReadCatalog();
    // The items are copied before dir goes out of scope and deletes the image.
    read.items = reader.Items();
    return read;
}

// The disk behind offset bytes of filler, read at that offset as a logical disk is.
template <typename Reader>
CatalogRead ReadCatalogBehind(const DiskBuilder& disk, std::size_t offset, std::uint8_t filler) {
    // The filler fills bytes 0 to offset - 1, and the disk starts at offset, where the reader is
    // pointed.
    DiskBuilder image(offset);
    image.fill(0, offset, filler).embed(offset, disk);
    return ReadCatalogOf<Reader>(image, static_cast<std::int64_t>(offset));
}

// A compact item for table-driven expectations.
inline CatalogItem Item(std::wstring name, std::int32_t attributes, std::int32_t kind, std::int32_t parentDir,
                        std::int32_t dirNumber, std::int32_t loadAddress, std::int32_t length,
                        std::int32_t blockCount, std::int32_t startBlock, std::int32_t timestamp = 0) {
    return CatalogItem{std::move(name), attributes, kind,       parentDir,  dirNumber,
                       loadAddress,     length,     blockCount, startBlock, timestamp};
}

}  // namespace volcat::test

namespace volcat {
inline void PrintTo(const CatalogItem& item, std::ostream* out) {
    std::string name;
    // Characters at 0x80 and above print as ?, which keeps the message ASCII.
    for (const wchar_t c : item.name) name += c < 0x80 ? static_cast<char>(c) : '?';
    *out << "{\"" << name << "\" attr=" << item.attributes << " kind=" << item.kind << " parent=" << item.parentDir
         << " dir=" << item.dirNumber << " addr=" << item.loadAddress << " len=" << item.length
         << " blocks=" << item.blockCount << " start=" << item.startBlock << " time=" << item.timestamp << "}";
}
}  // namespace volcat
