// Fuzz target: every reader on any bytes, signature or not. The first input byte
// chooses the reader (OsType 1..10) and whether the disk is stored inverted; the
// rest is the image file. The chosen reader reads the catalogue and measures the
// disk's usage, every directory
// of it is iterated and every item's data is read and its date asked; each logical
// disk it lists is read by a reader chosen in turn, at the logical disk's offset,
// again without any signature, and its items' data read likewise; last, the
// navigator walks the image as if detection had answered the chosen format, nested
// disks and all, with every file extracted into a scratch folder (with the BK
// binary headers).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include "FuzzScratch.h"
#include "ScratchExtraction.h"
#include "output/OutputFile.h"
#include "image/CFlpImage.h"
#include "image/FileData.h"
#include "listing/FormatDetector.h"
#include "listing/ImageNavigator.h"
#include "listing/ReaderFactory.h"
#include "lists/CatalogueWriters.h"

namespace volcat::fuzz {
namespace {

constexpr int kReaderTypes = 10;  // OS_ANDOS .. OS_ALTPRO_HDD
constexpr std::uint8_t kInvertedBit = 0x80;
// Enough logical disks per input to reach every reader; the navigator walks them all.
constexpr std::size_t kForcedLogicalDisks = 16;
// The file data one input may read in all: a catalogue of a few thousand entries
// that each claim megabytes must not make a run slow.
constexpr std::uint64_t kMostDataBytesPerInput = 4 << 20;
// Bytes read through the byte stream per item, beside the whole read.
constexpr int kStreamBytesPerItem = 16;

OsType ReaderType(int index) { return static_cast<OsType>(1 + index % kReaderTypes); }

// Iterates every directory number the items name, as the walk would.
void IterateDirectories(CFlpImage& reader) {
    std::set<std::int32_t> directories = {0};
    for (const CatalogItem& item : reader.Items())
        if (item.attributes & ATTR_DIR) directories.insert(item.dirNumber);
    for (const std::int32_t directory : directories) {
        CatalogItem item;
        reader.GetFirstItem(directory, item);
        while (reader.GetNextItem(directory, item)) {
        }
    }
}

// Reads every item's data, directories and logical disks too, into nothing, within
// what is left of the input's data budget, and checks what the results claim.
void ReadEveryItemsData(CFlpImage& reader, std::uint64_t& dataLeft) {
    for (const CatalogItem& item : reader.Items()) {
        reader.GetFileDate(item);
        reader.FormatTimestamp(item);
        std::uint64_t delivered = 0;
        const FileDataResult result = reader.ReadFileData(item, dataLeft, [&delivered](ByteSpan bytes) {
            delivered += bytes.size();
            return true;
        });
        const std::uint64_t wanted = std::min<std::uint64_t>(DataLength(item), dataLeft);
        if (result.bytes != delivered || result.bytes > wanted) std::abort();
        if (result.Complete() != (result.bytes == DataLength(item))) std::abort();
        if (result.end == FileDataEnd::kLimitReached && result.bytes != dataLeft) std::abort();
        dataLeft -= result.bytes;

        reader.SeekToItem(item);
        reader.BeginStream(kStreamBytesPerItem);
        std::uint16_t word = 0;
        reader.ReadStreamWord(word);
        reader.SeekStream(1);
        std::uint8_t byte = 0;
        while (reader.ReadStreamByte(byte)) {
        }
    }
}

std::unique_ptr<CFlpImage> ReadForced(OsType type, const std::string& path, std::int64_t offset, bool inverted,
                                      std::int64_t diskSize, std::uint64_t& dataLeft) {
    auto reader = CreateReader(type, path, offset, inverted);
    if (!reader) std::abort();
    reader->diskSize = diskSize;
    reader->osType = type;
    reader->ReadCatalog();
    // The checks must hold whatever the catalogue read made of the bytes.
    const DiskUsage usage = reader->MeasureUsage();
    if (usage.imageBlocks < 0 || (usage.freeBlocks && *usage.freeBlocks < 0)) std::abort();
    IterateDirectories(*reader);
    ReadEveryItemsData(*reader, dataLeft);
    return reader;
}

void ReadEveryLogicalDisk(int selector, const std::string& path, bool inverted, std::int64_t imageSize) {
    std::uint64_t dataLeft = kMostDataBytesPerInput;
    auto reader = ReadForced(ReaderType(selector), path, 0, inverted, imageSize, dataLeft);
    const bool nestedInverted = reader->bytesInverted || reader->nestedDisksInverted;
    std::vector<CatalogItem> disks;
    for (const CatalogItem& item : reader->Items()) {
        if (!(item.attributes & ATTR_LOGDISK) || (item.attributes & ATTR_DIR)) continue;
        disks.push_back(item);
        if (disks.size() == kForcedLogicalDisks) break;
    }
    // One reader holds the shared image file at a time, as in the walk.
    reader.reset();
    for (std::size_t i = 0; i < disks.size(); ++i) {
        const std::int64_t offset = static_cast<std::int64_t>(disks[i].startBlock) * kBlockSize;
        ReadForced(ReaderType(selector / kReaderTypes + static_cast<int>(i)), path, offset, nestedInverted,
                   disks[i].length, dataLeft);
    }
}

void WalkAs(OsType type, const std::string& path, std::int64_t imageSize) {
    const FuzzScratch& scratch = FuzzScratch::Get();
    OutputFile listFile;
    OutputFile textFile;
    if (!listFile.Open(scratch.Path("Files.lst")) || !textFile.Open(scratch.Path("Files.txt"))) std::abort();
    // The boot flag as detection finds it; the format as chosen, even for a file too
    // short for detection.
    Detection detection = DetectFormat(path, 0);
    detection.osType = type;
    detection.imageLength = imageSize;
    CatalogueWriters writers(ListForm::kFullList, listFile, textFile);
    ListAndExtract(writers, {path, L"/archive/", L"forced.img"}, detection, true);
}

}  // namespace
}  // namespace volcat::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace volcat::fuzz;
    if (size == 0) return 0;
    const int selector = data[0] & ~kInvertedBit;
    const bool inverted = (data[0] & kInvertedBit) != 0;
    const std::string path = FuzzScratch::Get().WriteFile("forced.img", data + 1, size - 1);
    const auto imageSize = static_cast<std::int64_t>(size - 1);
    ReadEveryLogicalDisk(selector, path, inverted, imageSize);
    WalkAs(ReaderType(selector), path, imageSize);
    return 0;
}
