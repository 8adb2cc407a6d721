#pragma once
// Read-only random access to an image file, with a read-ahead buffer so that
// catalogue entries read one at a time cost no system call each. A disk stored
// inverted (the partitions of an AltPro hard disk) is read through the same
// object with every byte un-inverted.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace volcat {

class ImageFile {
public:
    ImageFile() = default;
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // The one handle through which every reader reads the current image.
    static ImageFile& Shared();

    // Opens a regular file for reading; anything else (FIFO, device, folder) fails.
    bool Open(const std::string& path, bool invertBytes = false);
    void Close();
    bool IsOpen() const { return descriptor_ >= 0; }
    bool Inverted() const { return invertBytes_; }

    // Moves to an absolute position and answers the position reached: a negative
    // request stays where it was, so the caller sees that it did not land.
    std::int64_t Seek(std::int64_t position);
    std::int64_t Position() const { return position_; }
    std::int64_t Length() const { return length_; }

    // Reads up to out.size() bytes at the current position; answers the count read,
    // less than asked at the end of the file.
    std::size_t Read(std::span<std::uint8_t> out);

    // Reads at a position without moving the current one.
    std::size_t ReadAt(std::int64_t position, std::span<std::uint8_t> out);

private:
    bool Fill(std::int64_t position);

    int descriptor_ = -1;
    bool invertBytes_ = false;
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::int64_t bufferStart_ = 0;
    std::size_t bufferSize_ = 0;
};

}  // namespace volcat
