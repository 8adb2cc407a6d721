#include "image/ImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <cstring>
#include <utility>

namespace volcat {

namespace {

// One page: a floppy's boot block and most catalogues lie in its first 4 KiB, and a
// read of one page costs the kernel least. A longer catalogue takes a read more.
constexpr std::size_t kReadAhead = 4 * 1024;

// The descriptor of the image being listed while no ImageFile holds it, with the
// bytes last read ahead from it (already un-inverted when invertBytes is set).
struct SetAsideFile {
    int descriptor = -1;
    std::string path;
    bool invertBytes = false;
    std::int64_t length = 0;
    std::vector<std::uint8_t> buffer;
    std::int64_t bufferStart = 0;
    std::size_t bufferSize = 0;
};

SetAsideFile& SetAsideSlot() {
    static SetAsideFile slot;
    return slot;
}

int openReuseScopes = 0;

int readFailure = 0;
ImageFile::ReadFault readFault = nullptr;

struct StandInSlot {
    std::string path;
    StoredBytes bytes;
    bool active = false;
};

StandInSlot& StandInFor() {
    static StandInSlot slot;
    return slot;
}

void CloseSetAside() {
    SetAsideFile& slot = SetAsideSlot();
    if (slot.descriptor >= 0) ::close(slot.descriptor);
    slot.descriptor = -1;
    slot.bufferSize = 0;
}

}  // namespace

ImageFile::ReuseScope::ReuseScope() { ++openReuseScopes; }

ImageFile::ReuseScope::~ReuseScope() {
    if (--openReuseScopes == 0) CloseSetAside();
}

ImageFile::StandIn::StandIn(const std::string& path, const StoredBytes& bytes) {
    StandInFor() = {path, bytes, true};
}

ImageFile::StandIn::~StandIn() { StandInFor() = {}; }

ImageFile::~ImageFile() { Close(); }

ImageFile& ImageFile::Shared() {
    static ImageFile shared;
    return shared;
}

bool ImageFile::Open(const std::string& path, bool invertBytes) {
    return OpenAt(AT_FDCWD, path.c_str(), path, invertBytes);
}

bool ImageFile::OpenInFolder(int folderDescriptor, const char* name, const std::string& path) {
    return OpenAt(folderDescriptor, name, path, false);
}

bool ImageFile::OpenAt(int folderDescriptor, const char* name, const std::string& path, bool invertBytes) {
    Close();
    hostError_ = 0;
    if (const StandInSlot& standIn = StandInFor(); standIn.active && standIn.path == path) {
        standIn_ = &standIn.bytes;
        path_ = path;
        invertBytes_ = invertBytes;
        length_ = standIn.bytes.length;
        position_ = 0;
        bufferStart_ = 0;
        TakeReadAheadBuffer();
        return true;
    }
    if (openReuseScopes > 0 && TakeSetAside(path, invertBytes)) return true;
    CloseSetAside();
    // O_NONBLOCK keeps a FIFO that appeared since the folder was listed from blocking the open.
    const int descriptor = ::openat(folderDescriptor, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        hostError_ = errno;
        return false;
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        return false;
    }
    descriptor_ = descriptor;
    path_ = path;
    invertBytes_ = invertBytes;
    length_ = status.st_size;
    position_ = 0;
    bufferStart_ = 0;
    TakeReadAheadBuffer();
    return true;
}

// One read-ahead buffer goes round all the files of a run instead of a new one each.
void ImageFile::TakeReadAheadBuffer() {
    bufferSize_ = 0;
    if (buffer_.size() != kReadAhead) std::swap(buffer_, SetAsideSlot().buffer);
    if (buffer_.size() != kReadAhead) buffer_.resize(kReadAhead);
}

// The read-ahead goes along only to an opener that wants the bytes inverted the same way.
bool ImageFile::TakeSetAside(const std::string& path, bool invertBytes) {
    SetAsideFile& slot = SetAsideSlot();
    if (slot.descriptor < 0 || slot.path != path) return false;
    descriptor_ = std::exchange(slot.descriptor, -1);
    path_ = path;
    length_ = slot.length;
    position_ = 0;
    bufferSize_ = 0;
    if (slot.invertBytes == invertBytes) {
        std::swap(buffer_, slot.buffer);
        bufferStart_ = slot.bufferStart;
        bufferSize_ = slot.bufferSize;
    }
    invertBytes_ = invertBytes;
    slot.bufferSize = 0;
    if (buffer_.size() != kReadAhead) {
        buffer_.resize(kReadAhead);
        bufferSize_ = 0;
    }
    return true;
}

void ImageFile::Close() {
    standIn_ = nullptr;
    if (descriptor_ >= 0 && openReuseScopes > 0) SetAside();
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = -1;
    bufferSize_ = 0;
}

void ImageFile::SetAside() {
    if (descriptor_ < 0) return;
    CloseSetAside();
    SetAsideFile& slot = SetAsideSlot();
    slot.descriptor = std::exchange(descriptor_, -1);
    std::swap(slot.path, path_);
    slot.invertBytes = invertBytes_;
    slot.length = length_;
    std::swap(slot.buffer, buffer_);
    slot.bufferStart = bufferStart_;
    slot.bufferSize = std::exchange(bufferSize_, 0);
}

std::int64_t ImageFile::Seek(std::int64_t position) {
    if (IsOpen() && position >= 0) position_ = position;
    return position_;
}

bool ImageFile::Fill(std::int64_t position) {
    bufferStart_ = position;
    bufferSize_ = ReadDirect(position, buffer_);
    return bufferSize_ > 0;
}

int ImageFile::TakeReadFailure() { return std::exchange(readFailure, 0); }

void ImageFile::SetReadFault(ReadFault fault) { readFault = fault; }

std::size_t ImageFile::ReadDirect(std::int64_t position, std::span<std::uint8_t> out) {
    // A host file is read up to wherever it ends now, not where it ended at the open.
    const StoredBytes source =
        standIn_ ? *standIn_ : StoredBytes::InFile(descriptor_, 0, std::numeric_limits<std::int64_t>::max());
    int error = readFault && !standIn_ ? readFault(position) : 0;
    const std::size_t done = error != 0 ? 0 : source.ReadAt(position, out, &error);
    if (error != 0) {
        hostError_ = error;
        if (readFailure == 0) readFailure = error;
    }
    if (invertBytes_)
        std::for_each(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(done),
                      [](std::uint8_t& b) { b = static_cast<std::uint8_t>(~b); });
    return done;
}

std::size_t ImageFile::ReadThroughBuffer(std::int64_t position, std::span<std::uint8_t> out) {
    if (!IsOpen() || position < 0) return 0;
    std::size_t done = 0;
    while (done < out.size()) {
        const std::int64_t at = position + static_cast<std::int64_t>(done);
        const bool inBuffer = at >= bufferStart_ && at < bufferStart_ + static_cast<std::int64_t>(bufferSize_);
        // File data is read in long reads: they go straight to the caller, not
        // through the read-ahead a page at a time.
        if (!inBuffer && out.size() - done >= buffer_.size()) return done + ReadDirect(at, out.subspan(done));
        if (!inBuffer && !Fill(at)) break;
        const auto skip = static_cast<std::size_t>(at - bufferStart_);
        const std::size_t take = std::min(out.size() - done, bufferSize_ - skip);
        std::memcpy(out.data() + done, buffer_.data() + skip, take);
        done += take;
    }
    return done;
}

}  // namespace volcat
