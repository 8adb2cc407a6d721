#pragma once
// Reads an archive of any kind libarchive knows among those catalogued (zip, 7z,
// rar, tar, and tar through gzip, bzip2, xz or zstd) member by member, from bytes
// in memory or in an open file. Names come as bytes: UTF-8 where the archive says
// so, a zip name without its UTF-8 flag decoded from code page 866 (the DOS code
// page such archives were made with) into UTF-8, and any other name as stored.

#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "image/StoredBytes.h"

struct archive;

namespace volcat {

class ArchiveReader {
public:
    enum class MemberKind { kFolder, kRegularFile, kOther };
    struct Member {
        std::string name;
        MemberKind kind = MemberKind::kOther;
        bool sizeDeclared = false;
        std::int64_t declaredSize = 0;
        bool timeKept = false;
        struct timespec time {};
    };
    enum class Step { kMember, kEnd, kFault };
    enum class DataEnd { kWhole, kStopped, kFault };
    // Takes the member's data a piece at a time; answers false to stop reading it.
    using DataSink = std::function<bool(std::span<const std::uint8_t>)>;

    ArchiveReader();
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // False when the bytes are no archive of a kind catalogued; Error() says why.
    bool Open(const StoredBytes& bytes);
    // The next member's header; kFault when the archive cannot be read further.
    Step Next(Member& member);
    // The data of the member whose header came last, through sink until it stops.
    DataEnd ReadData(const DataSink& sink);
    // libarchive's reason for the last fault.
    std::string Error() const;

private:
    // libarchive's callbacks read the bytes through these.
    friend struct ArchiveCallbacks;

    struct archive* archive_ = nullptr;
    StoredBytes bytes_;
    std::int64_t position_ = 0;
    std::vector<std::uint8_t> readBuffer_;
    // Members' data, one piece at a time (the archive's own pieces are in readBuffer_
    // while libarchive reads from them).
    std::vector<std::uint8_t> dataBuffer_;
    std::string openError_;
};

}  // namespace volcat
