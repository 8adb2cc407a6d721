#pragma once
// Opens one reader on a built image as the walk does (at a disk's offset, stored
// inverted or not), reads its catalogue and reads files' data through it.

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "image/CFlpImage.h"
#include "image/FileData.h"
#include "support/DiskBuilder.h"
#include "support/TempDir.h"

namespace volcat::test {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();

struct FileRead {
    std::wstring name;
    std::string bytes;
    FileDataResult result;
};

// The file's data as a string of bytes, with the result of the reading.
inline FileRead ReadData(CFlpImage& reader, const CatalogItem& file, std::uint64_t byteLimit = kNoLimit) {
    FileRead read{file.name, {}, {}};
    read.result = reader.ReadFileData(file, byteLimit, [&read](ByteSpan bytes) {
        read.bytes.append(bytes.begin(), bytes.end());
        return true;
    });
    return read;
}

// Runs use on a reader of the image at offset that has read its catalogue.
template <typename Reader, typename Use>
void WithReader(const DiskBuilder& image, Use use, std::int64_t offset = 0, bool inverted = false) {
    TempDir dir;
    const auto path = dir / "disk.img";
    image.writeTo(path);
    Reader reader(path.string(), offset, inverted);
    reader.diskSize = static_cast<std::int64_t>(image.size()) - offset;
    reader.ReadCatalog();
    use(reader);
}

// The data of every file item (kind file) of the catalogue, in catalogue order.
template <typename Reader>
std::vector<FileRead> ReadFilesOf(const DiskBuilder& image, std::int64_t offset = 0, bool inverted = false) {
    std::vector<FileRead> reads;
    WithReader<Reader>(
        image,
        [&reads](CFlpImage& reader) {
            for (const CatalogItem& item : reader.Items())
                if (item.kind == KIND_FILE) reads.push_back(ReadData(reader, item));
        },
        offset, inverted);
    return reads;
}

// count bytes that differ from one position to the next and from one seed to another.
inline std::string Pattern(std::size_t count, std::uint8_t seed) {
    std::string bytes(count, '\0');
    for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>((i * 7 + seed * 31 + i / 251) & 0xFF);
    return bytes;
}

}  // namespace volcat::test

namespace volcat {
inline void PrintTo(const FileDataResult& result, std::ostream* out) {
    *out << result.bytes << " bytes, " << (result.Complete() ? "complete" : ShortReasonText(result.end));
}
}  // namespace volcat
