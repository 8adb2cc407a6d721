/*
 * Reads one host file into a FileToAdd. It opens the file without blocking, refuses anything but a
 * regular file no larger than mostBytes, then reads it whole and checks that its size did not
 * change meanwhile. With --bin it checks and strips the four-byte BK header and takes the load
 * address from it; otherwise the address comes from the request. The disk name comes from --as or
 * from the last component of the host path.
 */
#include "write/HostFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "image/ByteOrder.h"
#include "image/StoredBytes.h"
#include "output/HostText.h"

namespace volcat {

namespace {

// Load address and length words.
constexpr std::size_t kBinHeaderBytes = 4;

// Everything after the last slash; a path without a slash is its own name.
std::wstring HostName(const std::string& hostPath) {
    const auto slash = hostPath.find_last_of('/');
    return DecodeHostPathAsGiven(slash == std::string::npos ? hostPath : hostPath.substr(slash + 1));
}

}  // namespace

std::optional<FileToAdd> ReadFileToAdd(const std::string& hostPath, const WriteRequest& request,
                                       std::int64_t mostBytes, std::string& why) {
    // O_NONBLOCK: a FIFO is refused below instead of blocking the open.
    const int descriptor = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    struct stat status {};
    FileToAdd file;
    bool read = ::fstat(descriptor, &status) == 0;
    if (!read) why = std::strerror(errno);
    else if (!S_ISREG(status.st_mode)) why = "not a regular file";
    else if (status.st_size > mostBytes) why = "larger than the whole disk";
    if (read && why.empty()) {
        file.data.resize(static_cast<std::size_t>(status.st_size));
        // Reads st_size bytes from offset 0; done counts the bytes actually read.
        const std::size_t done = StoredBytes::InFile(descriptor, 0, status.st_size).ReadAt(0, file.data);
        char more = 0;
        // A file that changed size while it was read is not taken half.
        if (done != file.data.size() || ::pread(descriptor, &more, 1, status.st_size) != 0)
            why = "it changed while it was read";
    }
    ::close(descriptor);
    if (!why.empty()) return std::nullopt;

    if (request.binHeader) {
        const ByteSpan bytes(file.data);
        const std::size_t stated = le16(bytes, 2);
        if (file.data.size() < kBinHeaderBytes) {
            why = "too short for a BK header";
            return std::nullopt;
        }
        // Example: a 104-byte file whose length word says 100 is taken, since 100 bytes follow the
        // four header bytes; a word of 99 is refused.
        if (stated != file.data.size() - kBinHeaderBytes) {
            why = "its BK header states " + std::to_string(stated) + " bytes, but " +
                  std::to_string(file.data.size() - kBinHeaderBytes) + " follow it";
            return std::nullopt;
        }
        file.loadAddress = le16(bytes, 0);
        // The header is not stored on the disk; its load address goes into the entry instead.
        file.data.erase(file.data.begin(), file.data.begin() + kBinHeaderBytes);
    } else {
        file.loadAddress = request.loadAddress;
    }
    // Set only when --as gave no name.
    file.nameFromHost = !request.diskName;
    file.name = request.diskName ? DecodeHostPathAsGiven(*request.diskName) : HostName(hostPath);
    file.protect = request.protect;
    file.pages = request.pages;
    return file;
}

}  // namespace volcat
