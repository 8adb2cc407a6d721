#pragma once
// Read-only random access to an image file, with a read-ahead buffer so that
// catalogue entries read one at a time cost no system call each. A disk stored
// inverted (the partitions of an AltPro hard disk) is read through the same
// object with every byte un-inverted. An image inside an archive is read through
// it too, from memory or a spill file, by the same path-based opens.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "image/StoredBytes.h"

namespace volcat {

class ImageFile {
public:
    ImageFile() = default;
    ~ImageFile();
    ImageFile(const ImageFile&) = delete;
    ImageFile& operator=(const ImageFile&) = delete;

    // The one handle through which every reader reads the current image.
    static ImageFile& Shared();

    // One listing opens and closes its image file again and again: detection, each
    // reader, detection of every logical disk, the enclosing reader after it. While
    // a ReuseScope lasts, Close sets the descriptor and its read-ahead aside and the
    // next Open of the same path takes them back, so that the listing opens the
    // file once and reads its catalogue blocks once. The end of the scope closes
    // what is still set aside; outside a scope every Open opens afresh.
    class ReuseScope {
    public:
        ReuseScope();
        ~ReuseScope();
        ReuseScope(const ReuseScope&) = delete;
        ReuseScope& operator=(const ReuseScope&) = delete;
    };

    // While a StandIn lasts, every Open of its path reads its bytes and never a host
    // file: the readers of an image inside an archive know it only by a path, which
    // no host file may answer for. One image is listed at a time, so one stands in.
    class StandIn {
    public:
        StandIn(const std::string& path, const StoredBytes& bytes);
        ~StandIn();
        StandIn(const StandIn&) = delete;
        StandIn& operator=(const StandIn&) = delete;
    };

    // Opens a regular file for reading; anything else (FIFO, device, folder) fails.
    bool Open(const std::string& path, bool invertBytes = false);
    // The same for a file the folder scan found, opened by its name in the folder
    // the scan holds open: the kernel then looks up one name, not every folder of
    // the path again. path still names the file, for the reuse of its descriptor.
    bool OpenInFolder(int folderDescriptor, const char* name, const std::string& path);
    void Close();
    // Closes the file, keeping the descriptor aside for a ReuseScope that follows at
    // once (the folder scan detects an image, then lists it): an Open outside a
    // scope, or the end of the scope, closes it for good.
    void SetAside();
    bool IsOpen() const { return descriptor_ >= 0 || standIn_ != nullptr; }
    // The errno of the last open or read the host refused (EACCES, EIO), since the
    // last Open; 0 when none was, also for a file that merely ends early.
    int HostError() const { return hostError_; }
    // The first errno the host gave for a read of any image file since the last
    // call, whatever object read it and however often the file was opened again;
    // 0 when none. One image is listed at a time: the scan asks after each.
    static int TakeReadFailure();
    // A test's stand-in for the host's failures: for each read of a host file, the
    // errno the host is to answer at that position (0: the read goes ahead). None
    // is set outside the tests.
    using ReadFault = int (*)(std::int64_t position);
    static void SetReadFault(ReadFault fault);
    bool Inverted() const { return invertBytes_; }

    // Moves to an absolute position and answers the position reached: a negative
    // request stays where it was, so the caller sees that it did not land.
    std::int64_t Seek(std::int64_t position);
    std::int64_t Position() const { return position_; }
    std::int64_t Length() const { return length_; }

    // Reads up to out.size() bytes at the current position; answers the count read,
    // less than asked at the end of the file.
    std::size_t Read(std::span<std::uint8_t> out) {
        const std::size_t got = ReadAt(position_, out);
        position_ += static_cast<std::int64_t>(got);
        return got;
    }

    // Reads at a position without moving the current one. A catalogue entry is
    // mostly in the read-ahead already: that is copied without more ado.
    std::size_t ReadAt(std::int64_t position, std::span<std::uint8_t> out) {
        if (out.empty()) return 0;
        // A closed file holds nothing read ahead: bufferSize_ is 0 then.
        if (position >= bufferStart_ &&
            static_cast<std::uint64_t>(position - bufferStart_) + out.size() <= bufferSize_) {
            std::memcpy(out.data(), buffer_.data() + (position - bufferStart_), out.size());
            return out.size();
        }
        return ReadThroughBuffer(position, out);
    }

private:
    bool OpenAt(int folderDescriptor, const char* name, const std::string& path, bool invertBytes);
    std::size_t ReadThroughBuffer(std::int64_t position, std::span<std::uint8_t> out);
    bool Fill(std::int64_t position);
    // Reads from the file itself into out, un-inverting; answers the count read.
    std::size_t ReadDirect(std::int64_t position, std::span<std::uint8_t> out);
    bool TakeSetAside(const std::string& path, bool invertBytes);
    void TakeReadAheadBuffer();

    int descriptor_ = -1;
    int hostError_ = 0;
    // The bytes read instead of a host file, while open through a StandIn.
    const StoredBytes* standIn_ = nullptr;
    std::string path_;
    bool invertBytes_ = false;
    std::int64_t length_ = 0;
    std::int64_t position_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::int64_t bufferStart_ = 0;
    std::size_t bufferSize_ = 0;
};

}  // namespace volcat
