#pragma once
// A disk image as the few byte ranges that matter (boot blocks, catalogues, the
// same of every nested disk); everything else is a hole. Written with pwrite and
// ftruncate, an 800 KiB floppy costs a block or two of real disk space and a
// 128 MiB hard disk a few hundred.

#include <cstdint>
#include <string>
#include <vector>

#include "support/DiskBuilder.h"

namespace volcat::bench {

class SparseImage {
public:
    // The builder's bytes at a byte offset of this disk.
    void Put(std::uint64_t offset, const test::DiskBuilder& bytes);
    // A nested disk at a byte offset; an inverted one (an AltPro partition) has
    // every byte stored inverted, its holes excepted, which read back as 0xFF.
    void Embed(std::uint64_t offset, const SparseImage& nested, bool inverted = false);

    // Creates the file, writes the ranges and sets the length; false on any failure.
    bool WriteFile(const std::string& path, std::uint64_t length) const;

    // One past the last byte written.
    std::uint64_t End() const;

private:
    struct Range {
        std::uint64_t offset;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Range> ranges_;
};

}  // namespace volcat::bench
