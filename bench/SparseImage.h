#pragma once
// A disk image as the few byte ranges that matter (boot blocks, catalogues, the
// same of every nested disk); everything else is a hole. Written with pwrite and
// ftruncate, an 800 KiB floppy costs a block or two of real disk space and a
// 128 MiB hard disk a few hundred.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/DiskBuilder.h"

namespace volcat::bench {

class SparseImage;

// A catalogue entry as its disk's writer laid it out, with what extraction gives
// back of it: where a file's bytes lie, and the disk a logical disk holds.
struct ContentEntry {
    enum class Kind { File, Directory, LogicalDisk };
    Kind kind = Kind::File;
    std::wstring name;  // as the catalogue shows it
    int holder = 0;     // number of the directory that holds the entry, 0 = root
    int number = 0;     // a directory's own number
    // A file: its length as its catalogue gives it, read from diskByte on in one
    // run (every writer lays a file's blocks or clusters out in order), and the
    // day its catalogue dates it, if any.
    std::uint32_t length = 0;
    std::uint64_t diskByte = 0;
    struct Day {
        int year, month, day;
    };
    std::optional<Day> day;
    // A logical disk starts at diskByte; a partition of an AltPro disk is stored inverted.
    std::shared_ptr<const SparseImage> disk;
    bool inverted = false;
};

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

    // The entries of the disk's catalogue in catalogue order, as far as extraction
    // cares: files, directories and logical disks.
    std::vector<ContentEntry> contents;

private:
    struct Range {
        std::uint64_t offset;
        std::vector<std::uint8_t> bytes;
    };
    std::vector<Range> ranges_;
};

}  // namespace volcat::bench
