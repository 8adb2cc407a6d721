#pragma once
// Reads an archive of any kind libarchive knows among those catalogued (zip, 7z,
// rar, tar, and tar through gzip, bzip2, xz or zstd) member by member, from bytes
// in memory or in an open file; or one file compressed alone by one of those
// compressors, as an archive of that one member. Names come as bytes: UTF-8 where
// the archive says so, a zip name as ZipNameAsUtf8 reads it, any other name as
// stored.
//
// A zip is read through its central directory where it has one: each member is
// found from there, so a member whose data is damaged leaves the others readable.
// Elsewhere the members follow each other in one stream, which a fault ends.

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

    // libarchive is loaded by the first reader that needs it: false, with the
    // loader's reason, when it cannot be (and every Open then fails with it).
    static bool LibraryLoads(std::string& reason);

    ArchiveReader();
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    enum class Packing { kArchive, kCompressedFile };
    // False when the bytes are no archive of a kind catalogued (or no compressed
    // file); Error() says why.
    bool Open(const StoredBytes& bytes, Packing packing = Packing::kArchive);
    // A fault in one member's data leaves the next members readable (known once
    // a member has been read).
    bool MembersStandAlone() const { return !streamedZip_ && IsZip(); }
    // The next member's header; kFault when the archive cannot be read further.
    Step Next(Member& member);
    // The data of the member whose header came last, through sink until it stops.
    DataEnd ReadData(const DataSink& sink);
    // libarchive's reason for the last fault, without a line end.
    std::string Error() const;

private:
    // A fresh libarchive reader for the bytes; a zip is read as a stream only
    // when streamedZip is set.
    bool OpenArchive(Packing packing, bool streamedZip);
    bool IsZip() const;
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
    bool streamedZip_ = false;
};

}  // namespace volcat
