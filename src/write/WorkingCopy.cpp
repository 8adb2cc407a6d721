#include "write/WorkingCopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

#include "write/HostWrites.h"

namespace volcat {

namespace {

constexpr const char* kCopyMark = ".volcat-";
// The random part of a copy's name.
constexpr std::size_t kRandomLength = 6;
// What a prefix keeps of a long name, beside its hash.
constexpr std::size_t kKeptNameBytes = 64;

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// Lengths up to the whole file, in pieces the kernel takes.
constexpr std::size_t kCopyPiece = std::size_t{1} << 30;

// read/write where copy_file_range cannot go (another file system, an old kernel).
bool CopyByReading(int from, int to, off_t offset, std::string& why) {
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            why = Reason("reading the image");
            return false;
        }
        if (got == 0) return true;
        const std::span<const std::uint8_t> piece(buffer.data(), static_cast<std::size_t>(got));
        if (!WriteBytesAt(to, piece, static_cast<std::size_t>(offset), "writing the copy", why)) return false;
        offset += got;
    }
}

}  // namespace

std::string CopyNamePrefix(const std::string& imageName) {
    const std::string prefix = "." + imageName + kCopyMark;
    if (prefix.size() + kRandomLength <= NAME_MAX) return prefix;
    char hash[17];
    std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>{}(imageName));
    return "." + imageName.substr(0, kKeptNameBytes) + "~" + hash + kCopyMark;
}

void RemoveLeftoverCopies(int folderDescriptor, const std::string& imageName) {
    const std::string prefix = CopyNamePrefix(imageName);
    const int listing = ::openat(folderDescriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* folder = ::fdopendir(listing);
    if (!folder) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() == prefix.size() + kRandomLength && name.starts_with(prefix))
            ::unlinkat(folderDescriptor, name.c_str(), 0);
    }
    ::closedir(folder);
}

WorkingCopy::~WorkingCopy() {
    Remove();
    if (folderDescriptor_ >= 0) ::close(folderDescriptor_);
}

bool WorkingCopy::Create(const std::string& folder, const std::string& imageName, std::string& why) {
    folder_ = folder;
    imageName_ = imageName;
    folderDescriptor_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor_ < 0) {
        why = Reason("opening its folder");
        return false;
    }
    const std::string prefix = CopyNamePrefix(imageName);
    // The name is registered for removal before the file exists: an interrupt
    // between the two would otherwise leave it.
    InterruptCleanup::Deferred deferred;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::random_device seed;
    std::minstd_rand random(seed());
    std::uniform_int_distribution<std::size_t> letter(0, sizeof kLetters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (std::size_t i = 0; i < kRandomLength; ++i) name += kLetters[letter(random)];
        descriptor_ = ::openat(folderDescriptor_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor_ >= 0) {
            name_ = std::move(name);
            registration_.Register(folderDescriptor_, name_.c_str());
            return true;
        }
        if (errno != EEXIST) break;
    }
    why = Reason("making a copy beside it");
    return false;
}

bool WorkingCopy::CopyFrom(int sourceDescriptor, std::string& why) {
    off_t from = 0;
    off_t to = 0;
    for (;;) {
        const ssize_t copied = ::copy_file_range(sourceDescriptor, &from, descriptor_, &to, kCopyPiece, 0);
        if (copied > 0) continue;
        if (copied == 0) return true;
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            return CopyByReading(sourceDescriptor, descriptor_, from, why);
        why = Reason("copying the image");
        return false;
    }
}

bool WorkingCopy::WriteChanges(std::span<const std::uint8_t> original, std::span<const std::uint8_t> changed,
                               std::string& why) {
    std::size_t at = 0;
    while (at < changed.size()) {
        if (at < original.size() && original[at] == changed[at]) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < changed.size() && (end >= original.size() || original[end] != changed[end])) ++end;
        if (!WriteBytesAt(descriptor_, changed.subspan(at, end - at), at, "writing the copy", why)) return false;
        at = end;
    }
    if (changed.size() != original.size() && ::ftruncate(descriptor_, static_cast<off_t>(changed.size())) != 0) {
        why = Reason("sizing the copy");
        return false;
    }
    return true;
}

bool WorkingCopy::WriteAll(std::span<const std::uint8_t> bytes, std::string& why) {
    return WriteBytesAt(descriptor_, bytes, 0, "writing the copy", why);
}

bool WorkingCopy::Sync(std::string& why) {
    if (::fsync(descriptor_) == 0) return true;
    why = Reason("syncing the copy");
    return false;
}

bool WorkingCopy::TakeModeAndOwner(const struct stat& image, std::string& why) {
    struct stat copy {};
    if (::fstat(descriptor_, &copy) != 0) {
        why = Reason("reading the copy's owner");
        return false;
    }
    // Only what differs is changed: a user who may write the image but does
    // not own it keeps what the copy already has in common with it.
    if ((copy.st_uid != image.st_uid || copy.st_gid != image.st_gid) &&
        ::fchown(descriptor_, copy.st_uid != image.st_uid ? image.st_uid : static_cast<uid_t>(-1),
                 copy.st_gid != image.st_gid ? image.st_gid : static_cast<gid_t>(-1)) != 0) {
        why = Reason("keeping the image's owner");
        return false;
    }
    if (::fchmod(descriptor_, image.st_mode & 07777) != 0) {
        why = Reason("keeping the image's mode");
        return false;
    }
    return true;
}

bool WorkingCopy::TakeNewFileMode(std::string& why) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(descriptor_, 0666 & ~mask) == 0) return true;
    why = Reason("setting the image's mode");
    return false;
}

bool WorkingCopy::ReplaceImage(std::string& why) {
    {
        InterruptCleanup::Deferred deferred;
        if (::renameat(folderDescriptor_, name_.c_str(), folderDescriptor_, imageName_.c_str()) != 0) {
            why = Reason("putting the copy in its place");
            return false;
        }
        registration_.Release();
        name_.clear();
    }
    if (::fsync(folderDescriptor_) != 0) {
        why = Reason("syncing its folder");
        return false;
    }
    return true;
}

bool WorkingCopy::LinkAsNewImage(std::string& why) {
    {
        InterruptCleanup::Deferred deferred;
        // A link never replaces a file: one made meanwhile stays as it is.
        const bool linked = ::linkat(folderDescriptor_, name_.c_str(), folderDescriptor_, imageName_.c_str(), 0) == 0;
        // A file system without hard links may still rename without replacing.
        const bool renamed = !linked && errno != EEXIST &&
                             ::renameat2(folderDescriptor_, name_.c_str(), folderDescriptor_, imageName_.c_str(),
                                         RENAME_NOREPLACE) == 0;
        if (!linked && !renamed) {
            why = errno == EEXIST ? "a file of that name exists" : Reason("linking the new image in");
            return false;
        }
        if (renamed) {
            registration_.Release();
            name_.clear();
        }
    }
    Remove();
    if (::fsync(folderDescriptor_) != 0) {
        why = Reason("syncing its folder");
        return false;
    }
    return true;
}

void WorkingCopy::Remove() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
    if (name_.empty()) return;
    InterruptCleanup::Deferred deferred;
    ::unlinkat(folderDescriptor_, name_.c_str(), 0);
    registration_.Release();
    name_.clear();
}

}  // namespace volcat
