#pragma once
// Keeps the bytes of the members a catalogue needs (images, archives inside the
// archive) after one pass over the archive, so that they can be listed in the
// order of their names. A member is kept in memory up to 16 MiB while the memory
// held by all archives being read stays under a bound; the rest goes to one
// unlinked temporary file in $TMPDIR (default /tmp). No member is kept past 1 GiB:
// no BK disk comes near it, and a zip bomb does.

#include <cstdint>
#include <string>
#include <vector>

#include "archive/ArchiveReader.h"
#include "image/StoredBytes.h"

namespace volcat {

struct MemberLimits {
    std::int64_t inMemoryPerMember = std::int64_t{16} << 20;
    // What the stores of all archives being read hold in memory together.
    std::int64_t inMemoryInAll = std::int64_t{32} << 20;
    std::int64_t memberBytes = std::int64_t{1} << 30;
    // The folders, images and archives kept of one archive: a few hundred bytes
    // each, while a tar.gz of a million names is a few megabytes. No BK collection
    // comes near it.
    std::size_t keptMembers = 32768;
};

// Members are held and let go by the megabyte, archive after archive. The allocator
// would give every large block back to the kernel when it is freed and fault its
// pages in again for the next member, which was most of the time of a stored zip:
// below these thresholds freed memory is kept for reuse, while what is held stays
// within the limits. Called once, before the first archive is read.
void KeepMemberMemoryForReuse(const MemberLimits& limits = {});

class MemberStore {
public:
    explicit MemberStore(const MemberLimits& limits = {}) : limits_(limits) {}
    ~MemberStore();
    MemberStore(const MemberStore&) = delete;
    MemberStore& operator=(const MemberStore&) = delete;

    enum class Outcome { kKept, kTooLarge, kNotStored, kFault };
    // Reads the data of the member whose header the reader gave last. kKept gives
    // its index; kTooLarge when its declared size or its data passes 1 GiB (then
    // not read further); kNotStored when the spill file cannot take it (reason says
    // why); kFault when the archive cannot be read.
    Outcome Keep(ArchiveReader& reader, const ArchiveReader::Member& member, std::size_t& index, std::string& reason);
    // Gives up a member's memory (a later copy of the same name replaced it).
    void Drop(std::size_t index);
    StoredBytes Bytes(std::size_t index) const;

    // What all stores hold in memory now.
    static std::int64_t HeldInMemory();

private:
    struct Kept {
        std::vector<std::uint8_t> memory;
        std::int64_t spillOffset = -1;
        std::int64_t length = 0;
    };
    bool Spill(Kept& kept, std::span<const std::uint8_t> bytes, std::string& reason);
    bool OpenSpillFile(std::string& reason);
    void Release(Kept& kept);

    MemberLimits limits_;
    std::vector<Kept> kept_;
    int spillFile_ = -1;
    std::int64_t spillEnd_ = 0;
};

}  // namespace volcat
