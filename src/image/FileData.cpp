/*
 * Reads a file's data out of the shared image file, following the runs a reader put into a
 * DataLayout. The reading goes through one static 64 KiB buffer and sorts out why it stopped
 * short. DataLayout merges runs that follow one another on the disk. The rest gives each end
 * reason its text and checks and formats calendar dates.
 */
#include "image/FileData.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <span>

#include "image/ImageFile.h"

namespace volcat {

namespace {

// One buffer for every file of a run: the program reads one file at a time.
constexpr std::size_t kChunkBytes = 64 * 1024;

// A function-local static: every call hands back the same storage.
std::span<std::uint8_t> ChunkBuffer() {
    static std::array<std::uint8_t, kChunkBytes> buffer;
    return buffer;
}

}  // namespace

std::string_view ShortReasonText(FileDataEnd end) {
    switch (end) {
    case FileDataEnd::kComplete: return "";
    case FileDataEnd::kLimitReached: return "the byte limit is reached";
    case FileDataEnd::kSinkStopped: return "the reading was stopped";
    case FileDataEnd::kImageFileEnds: return "the image file ends";
    case FileDataEnd::kImageUnreadable: return "the image file cannot be read";
    case FileDataEnd::kStartsBeforeImage: return "the data starts before the image file";
    case FileDataEnd::kZeroClusterSize: return "the cluster size is 0";
    case FileDataEnd::kChainEnds: return "the cluster chain ends";
    case FileDataEnd::kFreeCluster: return "the cluster chain reaches a free cluster";
    case FileDataEnd::kChainLeavesFat: return "the cluster chain leaves the FAT";
    case FileDataEnd::kChainLoops: return "the cluster chain loops";
    case FileDataEnd::kNoClusterOfFile: return "no cluster carries the file's number";
    case FileDataEnd::kClustersRunOut: return "the file's clusters run out";
    }
    // Reached only for a value outside the listed enumerators.
    return "";
}

void DataLayout::Clear() {
    runs_.clear();
    bytes_ = 0;
    end = FileDataEnd::kComplete;
}

void DataLayout::Add(std::int64_t diskByte, std::uint64_t bytes) {
    // A zero-byte add leaves the layout untouched. Adding 512 at 1536 after a run of 512 bytes at
    // 1024 extends that run to 1024 bytes.
    if (bytes == 0) return;
    bytes_ += bytes;
    if (!runs_.empty() && runs_.back().diskByte + static_cast<std::int64_t>(runs_.back().bytes) == diskByte) {
        runs_.back().bytes += bytes;
        return;
    }
    runs_.push_back({diskByte, bytes});
}

FileDataResult ReadDataRuns(std::int64_t origin, const DataLayout& layout, std::uint64_t wanted,
                            std::uint64_t byteLimit, const FileDataSink& sink) {
    ImageFile& file = ImageFile::Shared();
    const std::uint64_t allowed = std::min(wanted, byteLimit);
    const std::span<std::uint8_t> buffer = ChunkBuffer();
    FileDataResult result;
    for (const DataRun& run : layout.Runs()) {
        if (result.bytes == allowed) break;
        const std::int64_t start = origin + run.diskByte;
        // A negative start ends the read with the bytes delivered so far.
        if (start < 0) {
            result.end = FileDataEnd::kStartsBeforeImage;
            return result;
        }
        for (std::uint64_t done = 0; done < run.bytes && result.bytes < allowed;) {
            // The request is bounded by the run's rest, the allowed rest and the buffer. A
            // 200,000-byte run is read as 65536, 65536, 65536 and 3392 bytes.
            const std::size_t ask = static_cast<std::size_t>(
                std::min<std::uint64_t>({run.bytes - done, allowed - result.bytes, buffer.size()}));
            const std::int64_t at = start + static_cast<std::int64_t>(done);
            const std::size_t got = file.ReadAt(at, buffer.first(ask));
            result.bytes += got;
            // The bytes are counted before the sink is asked, so a refused span is still included
            // in result.bytes.
            if (got > 0 && !sink(ByteSpan(buffer.data(), got))) {
                result.end = FileDataEnd::kSinkStopped;
                return result;
            }
            if (got < ask) {
                // A read that fails inside the file is no end of it.
                const bool atEnd = at + static_cast<std::int64_t>(got) >= file.Length();
                result.end = atEnd ? FileDataEnd::kImageFileEnds : FileDataEnd::kImageUnreadable;
                return result;
            }
            done += got;
        }
    }
    // kComplete is tested first, so when the limit equals the length the result is complete. With
    // wanted 1000, limit 600 and 600 read, the result is kLimitReached. Runs that end sooner
    // report the layout's own reason.
    if (result.bytes == wanted)
        result.end = FileDataEnd::kComplete;
    else if (result.bytes == allowed)
        result.end = FileDataEnd::kLimitReached;
    else
        result.end = layout.end;
    return result;
}

std::optional<FileDate> CalendarDate(int year, int month, int day) {
    // Values below 1 are rejected before the cast to unsigned, which would wrap a negative value.
    // ok() then rejects 2023-02-29 and accepts 2024-02-29.
    if (month < 1 || day < 1) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                           std::chrono::day(static_cast<unsigned>(day))};
    if (!date.ok()) return std::nullopt;
    return FileDate{year, month, day};
}

std::string FormatDate(const FileDate& date) {
    std::array<char, 16> text{};
    const int length = std::snprintf(text.data(), text.size(), "%04d-%02d-%02d", date.year, date.month, date.day);
    // A negative snprintf result yields an empty string. A longer one is cut to what fits before
    // the terminator.
    const int kept = std::clamp(length, 0, static_cast<int>(text.size()) - 1);
    return std::string(text.data(), static_cast<std::size_t>(kept));
}

}  // namespace volcat
