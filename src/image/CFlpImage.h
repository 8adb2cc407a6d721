#pragma once
// The reader of one BK disk: an image file, or a logical disk at a byte offset
// inside one. Each format derives from it and fills the flat item list in
// ReadCatalog; the walk asks for one directory at a time.

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image/CatalogItem.h"
#include "image/DiskUsage.h"
#include "image/FileData.h"

namespace volcat {

constexpr std::int64_t kBlockSize = 512;

// The whole blocks a length in bytes takes.
constexpr std::int32_t BlocksFor(std::int32_t length) {
    return static_cast<std::int32_t>((length + kBlockSize - 1) / kBlockSize);
}
constexpr std::size_t kUsualItemCount = 64;
// No catalogue of these formats holds more than 65,535 entries (their counts and
// numbers are 16 bits at most; an RT-11 directory has at most 31 segments, an
// HC-DOS file number 7 bits): a read that goes on past that many items is reading
// something that is no catalogue, and stops.
constexpr std::size_t kMostItemsPerCatalogue = 65536;

// A new item whose name has the storage of a name a reader left behind: readers
// start every item from here and put its name together in place.
CatalogItem RecycledItem();

class CFlpImage {
public:
    // Opens the shared ImageFile at once; whether that worked shows only in fileOpen.
    CFlpImage(std::string imagePath, std::int64_t imageOffset, bool bytesInverted = false);
    CFlpImage(const CFlpImage&) = delete;
    CFlpImage& operator=(const CFlpImage&) = delete;

    // The fourteen virtual operations, in interface order. The lister uses the
    // destructor and ReadCatalog; the others belong to the content operations
    // (export, view, add). FormatTimestamp answers the file's date as "YYYY-MM-DD"
    // (empty where there is none); the stream operations read a file's data byte by
    // byte: SeekToItem places the stream at a file's first byte, BeginStream sets how
    // many bytes it yields. The others keep their slots with the base behaviour.
    virtual ~CFlpImage();
    virtual int ReadCatalog();
    virtual std::wstring GetUsageText();
    virtual int ExportTree(const CatalogItem& directory);
    virtual int ExportFile(const CatalogItem& file, bool withBinHeader);
    virtual int ViewText(const CatalogItem& file);
    virtual int AddHostFile(const std::string& hostPath, std::int32_t directory);
    virtual std::wstring FormatTimestamp(const CatalogItem& item);
    virtual int BeginStream(std::int32_t byteCount);
    virtual std::int32_t SeekStream(std::int32_t byteCount);
    virtual int SeekToItem(const CatalogItem& item);
    virtual int ReadStreamByte(std::uint8_t& value);
    virtual int ReadStreamWord(std::uint16_t& value);
    virtual int WriteStreamChar(std::FILE* hostFile, char16_t character);

    // After the fourteen, what each format knows of a file's data, in disk bytes
    // counted from fileBlockOrigin. The base: the data lies in one run from block
    // startBlock on, and the format keeps no date.
    virtual void LocateFileData(const CatalogItem& file, DataLayout& layout) const;
    virtual std::optional<FileDate> GetFileDate(const CatalogItem& item) const;
    // How full the disk is and what is wrong with it, from the catalogue ReadCatalog
    // read and the few blocks more its checks need; never changes the items. Needs
    // the image file open. The base knows only the catalogue's counts.
    virtual DiskUsage MeasureUsage();

    // Hands the file's data to sink in order, at most byteLimit bytes of it, through
    // a fixed buffer; the result says how many bytes were handed and why they fell
    // short of the file's length, if they did. Needs the image file open (this
    // reader the current one).
    FileDataResult ReadFileData(const CatalogItem& file, std::uint64_t byteLimit, const FileDataSink& sink);

    int OpenImage();
    void CloseImage();

    int GetFirstItem(std::int32_t directory, CatalogItem& out);
    int GetNextItem(std::int32_t directory, CatalogItem& out);
    static void ResetItem(CatalogItem& item);
    // Answers false, and keeps nothing, once the catalogue holds itemLimit items:
    // the read then stops with catalogueCut set.
    [[nodiscard]] bool AppendItem(CatalogItem item);
    // The places in Items() of a directory's items, in catalogue order. The index is
    // made once per catalogue read, so that a walk costs what the directory holds,
    // not what the whole catalogue holds.
    std::span<const std::uint32_t> ItemsOf(std::int32_t directory);
    // Calls visit with the place of each of a directory's items, in catalogue
    // order. A small catalogue is gone through whole the first time, which costs
    // less than making its index; a second directory of the same list (a real disk
    // with folders has a dozen) goes by the index.
    template <class Visit>
    void ForEachItemIn(std::int32_t directory, const Visit& visit) {
        constexpr std::size_t kWalkedWithoutIndex = 256;
        if (items.size() > kWalkedWithoutIndex || itemsWalkedWhole_ == items.size()) {
            for (const std::uint32_t place : ItemsOf(directory)) visit(place);
            return;
        }
        itemsWalkedWhole_ = items.size();
        for (std::uint32_t place = 0; place < items.size(); ++place)
            if (items[place].parentDir == directory) visit(place);
    }

    const std::vector<CatalogItem>& Items() const { return items; }

    // Reading helpers for the readers, in disk-relative byte positions. SeekDisk
    // answers whether the file position landed where asked.
    bool SeekDisk(std::int64_t diskByte);
    std::size_t ReadNext(std::span<std::uint8_t> out);
    // The bytes of this disk that the image file holds: from its offset to the end
    // of the file, and no more than a logical disk's own length.
    std::int64_t BytesHeld() const;
    // A usage with the catalogue's counts and the blocks the image holds.
    DiskUsage BasicUsage() const;
    // Reads block 0 into bootBlock; false on a short read.
    bool ReadBootBlock();
    // Empties the item list and rewinds the cursor: the first step of every ReadCatalog.
    void ClearItems();

    std::int32_t fileOpen = 0;
    std::int32_t readOnly = 0;
    std::string imagePath;
    std::string exportFolder;
    std::array<std::uint8_t, 4> binHeader{};
    std::array<std::uint8_t, 512> bootBlock{};
    std::vector<CatalogItem> items;
    std::size_t itemLimit = kMostItemsPerCatalogue;
    bool catalogueCut = false;
    std::int32_t itemCursor = 0;
    std::int32_t freeEntries = 0;
    std::int32_t freeBlocks = 0;
    std::int32_t osType = 0;
    std::int64_t imageOffset = 0;
    // The file position that this disk's files count their blocks from: where a
    // file's data lies (extraction, hashing, the stream). imageOffset for every disk
    // but a NORD logical disk inside a NORD disk: NORD counts the files of its
    // logical disks from the enclosing NORD disk's block 0, so down a chain of NORD
    // disks from the outermost one's. The catalogue, and where this disk's own
    // logical disks lie, still count from imageOffset. The navigator sets it.
    std::int64_t fileBlockOrigin = 0;
    std::int64_t diskSize = 0;
    // The stream: the file position of its next byte and the bytes it still yields,
    // taken from the layout of the file SeekToItem placed it on.
    std::int64_t streamPos = 0;
    std::int32_t streamLeft = 0;
    // Every byte of this disk is stored inverted (inside an AltPro hard disk).
    bool bytesInverted = false;
    // The logical disks this disk holds are stored inverted (AltPro partitions).
    bool nestedDisksInverted = false;

private:
    // Places of the items ordered by directory, then by place; empty until asked for.
    std::vector<std::uint32_t> itemsByDirectory_;
    // The size of the list when it was last gone through whole for a directory.
    std::size_t itemsWalkedWhole_ = static_cast<std::size_t>(-1);

private:
    // Fills itemsByDirectory_ from the list as it is.
    void IndexByDirectory();
    // Moves the stream count bytes on within its layout; answers how many it moved.
    std::uint64_t AdvanceStream(std::uint64_t count);

    DataLayout dataLayout_;
    DataLayout streamLayout_;
    std::size_t streamRun_ = 0;
    std::uint64_t streamRunDone_ = 0;
};

}  // namespace volcat
