#pragma once
// The data of a file on a BK disk. Where its bytes lie is each reader's knowledge:
// a reader answers runs of disk bytes, in order, and why they end before the
// file's length if they do. Reading those runs out of the image file is one loop
// for every format, through a fixed buffer, so memory stays flat whatever length
// a catalogue claims.

#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/ByteOrder.h"
#include "image/CatalogItem.h"

namespace volcat {

// How the reading of a file ended. Every value but kComplete means fewer bytes than
// the file's length were delivered.
enum class FileDataEnd : std::uint8_t {
    kComplete,
    kLimitReached,  // the caller's byte limit
    kSinkStopped,   // the sink answered stop
    kImageFileEnds,
    kImageUnreadable,
    kStartsBeforeImage,
    kZeroClusterSize,
    kChainEnds,
    kFreeCluster,
    kChainLeavesFat,
    kChainLoops,
    kNoClusterOfFile,
    kClustersRunOut,
};

// The reason as it follows "GOT of WANT bytes: "; empty for kComplete. The two
// ends the caller brings about have plain texts: the caller knows better why.
std::string_view ShortReasonText(FileDataEnd end);

struct FileDataResult {
    std::uint64_t bytes = 0;  // handed to the sink, a refused span included
    FileDataEnd end = FileDataEnd::kComplete;

    bool Complete() const { return end == FileDataEnd::kComplete; }
    bool operator==(const FileDataResult&) const = default;
};

// Takes the next bytes of a file; answers false to stop the reading. The span lives
// only for the call.
using FileDataSink = std::function<bool(ByteSpan bytes)>;

// A file is as long as its item says, read as unsigned 32 bits: a length past 2 GiB
// is a long file, not a negative one.
inline std::uint32_t DataLength(const CatalogItem& file) { return static_cast<std::uint32_t>(file.length); }

// Bytes of a file that lie one after another on the disk, from a disk byte on.
struct DataRun {
    std::int64_t diskByte = 0;
    std::uint64_t bytes = 0;
};

// Where a file's data lies: its runs in file order and how they end. A run that
// starts where the last one stops is merged into it, so a file whose clusters lie
// in order is read in long reads. The runs are bounded by a format's clusters,
// never by a length read from the disk.
class DataLayout {
public:
    void Clear();
    void Add(std::int64_t diskByte, std::uint64_t bytes);
    const std::vector<DataRun>& Runs() const { return runs_; }
    std::uint64_t Bytes() const { return bytes_; }

    // kComplete when the runs hold the whole length, else why they stop short.
    FileDataEnd end = FileDataEnd::kComplete;

private:
    std::vector<DataRun> runs_;
    std::uint64_t bytes_ = 0;
};

// Reads the runs, whose disk bytes count from the file position origin, out of the
// shared image file and hands them to sink in order, at most byteLimit of the
// wanted bytes. Reads end only at the end of the image file; a run that starts
// before the image file reads nothing.
FileDataResult ReadDataRuns(std::int64_t origin, const DataLayout& layout, std::uint64_t wanted,
                            std::uint64_t byteLimit, const FileDataSink& sink);

// A day of the calendar, for a file whose format keeps one.
struct FileDate {
    int year = 0;
    int month = 0;
    int day = 0;

    auto operator<=>(const FileDate&) const = default;
};

// The date when it is a real day: month 1 to 12, day 1 to the month's length, leap
// years counted. Day or month 0 is no date.
std::optional<FileDate> CalendarDate(int year, int month, int day);
// "YYYY-MM-DD".
std::string FormatDate(const FileDate& date);

}  // namespace volcat
