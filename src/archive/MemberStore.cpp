#include "archive/MemberStore.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace volcat {

namespace {

std::int64_t heldInMemory = 0;

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

bool WriteAll(int descriptor, std::int64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::pwrite(descriptor, bytes.data() + done, bytes.size() - done,
                                       static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

// Writes bytes at offset, leaving out the blocks that are all zero: the file reads
// them back as zeros from its holes. Most of a floppy's image is often empty, and a
// spilled member then costs neither the writing nor the room.
bool WriteSkippingZeroBlocks(int descriptor, std::int64_t offset, std::span<const std::uint8_t> bytes) {
    constexpr std::size_t kBlock = 4096;
    static const std::uint8_t kZeros[kBlock] = {};
    std::size_t pending = 0;  // start of the bytes not yet written or passed over
    std::size_t at = 0;
    while (at < bytes.size()) {
        // Blocks are aligned to the file's, so that a hole is a whole block.
        const auto fileAt = static_cast<std::uint64_t>(offset) + at;
        const std::size_t length = std::min(bytes.size() - at, kBlock - static_cast<std::size_t>(fileAt % kBlock));
        if (std::memcmp(bytes.data() + at, kZeros, length) == 0) {
            if (!WriteAll(descriptor, offset + static_cast<std::int64_t>(pending), bytes.subspan(pending, at - pending)))
                return false;
            pending = at + length;
        }
        at += length;
    }
    return WriteAll(descriptor, offset + static_cast<std::int64_t>(pending), bytes.subspan(pending));
}

}  // namespace

void KeepMemberMemoryForReuse(const MemberLimits& limits) {
    // A member of the most held in memory, grown by doubling, stays on the heap;
    // the heap is trimmed only past twice what all members may hold.
    ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * limits.inMemoryPerMember));
    ::mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * limits.inMemoryInAll));
}

MemberStore::~MemberStore() {
    for (Kept& kept : kept_) Release(kept);
    if (spillFile_ >= 0) ::close(spillFile_);
}

std::int64_t MemberStore::HeldInMemory() { return heldInMemory; }

void MemberStore::Release(Kept& kept) {
    heldInMemory -= static_cast<std::int64_t>(kept.memory.capacity());
    std::vector<std::uint8_t>().swap(kept.memory);
}

void MemberStore::Drop(std::size_t index) { Release(kept_.at(index)); }

StoredBytes MemberStore::Bytes(std::size_t index) const {
    const Kept& kept = kept_.at(index);
    if (kept.spillOffset >= 0) return StoredBytes::InFile(spillFile_, kept.spillOffset, kept.length);
    return StoredBytes::InMemory(kept.memory);
}

MemberStore::Outcome MemberStore::Keep(ArchiveReader& reader, const ArchiveReader::Member& member,
                                       std::size_t& index, std::string& reason) {
    // A declared size only ever refuses: it never sizes anything.
    if (member.sizeDeclared && member.declaredSize > limits_.memberBytes) return Outcome::kTooLarge;
    Kept kept;
    bool tooLarge = false;
    bool spillFailed = false;
    const ArchiveReader::DataEnd end = reader.ReadData([&](std::span<const std::uint8_t> piece) {
        if (kept.length + static_cast<std::int64_t>(piece.size()) > limits_.memberBytes) {
            tooLarge = true;
            return false;
        }
        const auto grown = static_cast<std::int64_t>(kept.memory.size() + piece.size());
        const bool fitsInMemory = kept.spillOffset < 0 && grown <= limits_.inMemoryPerMember &&
                                  heldInMemory - static_cast<std::int64_t>(kept.memory.capacity()) + grown <=
                                      limits_.inMemoryInAll;
        if (fitsInMemory) {
            heldInMemory -= static_cast<std::int64_t>(kept.memory.capacity());
            kept.memory.insert(kept.memory.end(), piece.begin(), piece.end());
            heldInMemory += static_cast<std::int64_t>(kept.memory.capacity());
        } else if (!Spill(kept, piece, reason)) {
            spillFailed = true;
            return false;
        }
        kept.length += static_cast<std::int64_t>(piece.size());
        return true;
    });
    if (end == ArchiveReader::DataEnd::kFault || tooLarge || spillFailed) {
        Release(kept);
        // The member was the last thing spilled: its room is given back, so that
        // members passed over never fill the disk.
        if (kept.spillOffset >= 0 && ::ftruncate(spillFile_, kept.spillOffset) == 0) spillEnd_ = kept.spillOffset;
        if (end == ArchiveReader::DataEnd::kFault) return Outcome::kFault;
        return tooLarge ? Outcome::kTooLarge : Outcome::kNotStored;
    }
    // Zero blocks at its end were passed over: the file is made long enough to hold them.
    if (kept.spillOffset >= 0 && ::ftruncate(spillFile_, spillEnd_) != 0) {
        reason = std::strerror(errno);
        return Outcome::kNotStored;
    }
    index = kept_.size();
    kept_.push_back(std::move(kept));
    return Outcome::kKept;
}

// The member goes on at the end of the spill file, with what it held in memory first.
bool MemberStore::Spill(Kept& kept, std::span<const std::uint8_t> bytes, std::string& reason) {
    if (kept.spillOffset < 0) {
        if (spillFile_ < 0 && !OpenSpillFile(reason)) return false;
        kept.spillOffset = spillEnd_;
        if (!WriteSkippingZeroBlocks(spillFile_, spillEnd_, kept.memory)) {
            reason = std::strerror(errno);
            return false;
        }
        spillEnd_ += static_cast<std::int64_t>(kept.memory.size());
        Release(kept);
    }
    if (!WriteSkippingZeroBlocks(spillFile_, spillEnd_, bytes)) {
        reason = std::strerror(errno);
        return false;
    }
    spillEnd_ += static_cast<std::int64_t>(bytes.size());
    return true;
}

// Unlinked from the start where the file system allows it, so that nothing is
// left behind whatever ends the run.
bool MemberStore::OpenSpillFile(std::string& reason) {
    const std::string folder = TemporaryFolder();
    spillFile_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (spillFile_ < 0) {
        std::string name = folder + "/volcat-spill-XXXXXX";
        spillFile_ = ::mkostemp(name.data(), O_CLOEXEC);
        if (spillFile_ >= 0) ::unlink(name.c_str());
    }
    if (spillFile_ < 0) reason = std::strerror(errno);
    return spillFile_ >= 0;
}

}  // namespace volcat
