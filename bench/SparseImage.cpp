/*
 * Keeps a disk image as a list of byte ranges and writes it out as a sparse file. Put and Embed
 * only append ranges and never merge them. WriteFile writes the ranges in list order, so where two
 * overlap the later one wins, and then ftruncate sets the length and leaves everything else as
 * holes.
 */
#include "SparseImage.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace volcat::bench {

void SparseImage::Put(std::uint64_t offset, const test::DiskBuilder& bytes) {
    if (bytes.size() == 0) return;
    ranges_.push_back({offset, bytes.bytes()});
}

// Only the nested disk's ranges are copied, not its contents list, and its holes stay holes.
void SparseImage::Embed(std::uint64_t offset, const SparseImage& nested, bool inverted) {
    for (const Range& range : nested.ranges_) {
        Range moved{offset + range.offset, range.bytes};
        if (inverted)
            for (std::uint8_t& b : moved.bytes) b = static_cast<std::uint8_t>(~b);
        ranges_.push_back(std::move(moved));
    }
}

std::uint64_t SparseImage::End() const {
    std::uint64_t end = 0;
    for (const Range& range : ranges_) end = std::max(end, range.offset + range.bytes.size());
    return end;
}

namespace {

bool WriteAll(int descriptor, const std::uint8_t* data, std::size_t size, std::uint64_t offset) {
    while (size > 0) {
        const ssize_t done = ::pwrite(descriptor, data, size, static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        // A write that returns 0 bytes counts as a failure, so the loop cannot spin without making
        // progress.
        if (done <= 0) return false;
        data += done;
        size -= static_cast<std::size_t>(done);
        offset += static_cast<std::uint64_t>(done);
    }
    return true;
}

}  // namespace

bool SparseImage::WriteFile(const std::string& path, std::uint64_t length) const {
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (descriptor < 0) return false;
    bool ok = true;
    for (const Range& range : ranges_) {
        // A range that lies wholly past length is skipped, and one that crosses it is cut: 512
        // bytes starting at length - 100 write only 100.
        if (range.offset >= length) continue;
        const std::size_t size =
            static_cast<std::size_t>(std::min<std::uint64_t>(range.bytes.size(), length - range.offset));
        ok = ok && WriteAll(descriptor, range.bytes.data(), size, range.offset);
    }
    ok = ok && ::ftruncate(descriptor, static_cast<off_t>(length)) == 0;
    // The descriptor is closed on every path after open succeeds, and a failing close also makes
    // the call fail.
    return ::close(descriptor) == 0 && ok;
}

}  // namespace volcat::bench
