#pragma once
// Bytes that stand for a file without being one: an image or an archive kept in
// memory, or in a range of a file already open (a spill file, an archive file).

#include <cstddef>
#include <cstdint>
#include <span>

namespace volcat {

struct StoredBytes {
    // In memory when descriptor is -1; otherwise at offset in the open file.
    std::span<const std::uint8_t> memory;
    int descriptor = -1;
    std::int64_t offset = 0;
    std::int64_t length = 0;

    static StoredBytes InMemory(std::span<const std::uint8_t> bytes) {
        return {bytes, -1, 0, static_cast<std::int64_t>(bytes.size())};
    }
    static StoredBytes InFile(int descriptor, std::int64_t offset, std::int64_t length) {
        return {{}, descriptor, offset, length};
    }

    // Reads up to out.size() bytes at position; answers the count read, less than
    // asked at the end, 0 past it or when the file cannot be read. A read the host
    // refused leaves its errno in *error.
    std::size_t ReadAt(std::int64_t position, std::span<std::uint8_t> out, int* error = nullptr) const;
};

}  // namespace volcat
