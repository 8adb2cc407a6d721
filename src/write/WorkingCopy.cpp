#include "write/WorkingCopy.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>

#include "output/HostText.h"
#include "write/HostWrites.h"

namespace volcat {

namespace {

constexpr const char* kCopyMark = ".volcat-";
// The random part of a copy's name, of these letters.
constexpr std::size_t kRandomLength = 6;
constexpr std::string_view kCopyLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
// Reads of a list or value that another process keeps growing meanwhile.
constexpr int kMostAttributeReads = 8;
// What a prefix keeps of a long name, beside its hash.
constexpr std::size_t kKeptNameBytes = 64;

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

bool IsCopyName(std::string_view name, std::string_view prefix) {
    return name.size() == prefix.size() + kRandomLength && name.starts_with(prefix) &&
           name.substr(prefix.size()).find_first_not_of(kCopyLetters) == std::string_view::npos;
}

// The names of a file's extended attributes (none where its file system keeps
// none); false with errno.
bool AttributeNames(int descriptor, std::vector<std::string>& names) {
    names.clear();
    std::vector<char> list;
    for (int attempt = 0; attempt < kMostAttributeReads; ++attempt) {
        const ssize_t size = ::flistxattr(descriptor, nullptr, 0);
        if (size < 0) return errno == ENOTSUP;
        list.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : ::flistxattr(descriptor, list.data(), list.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return false;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            const std::string name(list.data() + at, ::strnlen(list.data() + at, static_cast<std::size_t>(got) - at));
            at += name.size() + 1;
            if (!name.empty()) names.push_back(name);
        }
        return true;
    }
    errno = ERANGE;
    return false;
}

// One extended attribute's value; false with errno (ENODATA: the file has none).
bool AttributeValue(int descriptor, const std::string& name, std::vector<char>& value) {
    for (int attempt = 0; attempt < kMostAttributeReads; ++attempt) {
        const ssize_t size = ::fgetxattr(descriptor, name.c_str(), nullptr, 0);
        if (size < 0) return false;
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = size == 0 ? 0 : ::fgetxattr(descriptor, name.c_str(), value.data(), value.size());
        if (got < 0 && errno == ERANGE) continue;
        if (got < 0) return false;
        value.resize(static_cast<std::size_t>(got));
        return true;
    }
    errno = ERANGE;
    return false;
}

// A failure of the host beside the image that a change in place would not meet.
bool NeedsRoomOrPermission(int error) {
    return error == ENOSPC || error == EDQUOT || error == EACCES || error == EPERM || error == EROFS;
}

// Lengths up to the whole file, in pieces the kernel takes.
constexpr std::size_t kCopyPiece = std::size_t{1} << 30;
// What the copy is read back in.
constexpr std::size_t kReadBackPiece = std::size_t{1} << 16;

// read/write where copy_file_range cannot go (another file system, an old kernel).
bool CopyByReading(int from, int to, off_t offset, std::string& why) {
    std::vector<std::uint8_t> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::pread(from, buffer.data(), buffer.size(), offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            why = Reason("reading the image");
            errno = error;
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

void RemoveLeftoverCopies(int folderDescriptor, const std::string& imageName, uid_t owner) {
    const std::string prefix = CopyNamePrefix(imageName);
    const int listing = ::openat(folderDescriptor, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0) return;
    DIR* folder = ::fdopendir(listing);
    if (!folder) {
        ::close(listing);
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        if (!IsCopyName(entry->d_name, prefix)) continue;
        struct stat status {};
        if (::fstatat(folderDescriptor, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode) &&
            status.st_uid == owner)
            ::unlinkat(folderDescriptor, entry->d_name, 0);
    }
    ::closedir(folder);
}

WorkingCopy::~WorkingCopy() {
    Remove();
    if (folderDescriptor_ >= 0) ::close(folderDescriptor_);
}

bool WorkingCopy::Fail(const char* what, std::string& why) {
    const int error = errno;
    return Fail(error, what, why);
}

bool WorkingCopy::Fail(int error, const std::string& what, std::string& why) {
    error_ = error;
    why = what + ": " + std::strerror(error);
    return false;
}

bool WorkingCopy::Failed(bool succeeded) {
    if (!succeeded) error_ = errno;
    return succeeded;
}

bool WorkingCopy::Create(const std::string& folder, const std::string& imageName, std::string& why) {
    folder_ = folder;
    imageName_ = imageName;
    folderDescriptor_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderDescriptor_ < 0) return Fail("opening its folder", why);
    const std::string prefix = CopyNamePrefix(imageName);
    // The name is registered for removal before the file exists: an interrupt
    // between the two would otherwise leave it.
    InterruptCleanup::Deferred deferred;
    std::random_device seed;
    std::minstd_rand random(seed());
    std::uniform_int_distribution<std::size_t> letter(0, kCopyLetters.size() - 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix;
        for (std::size_t i = 0; i < kRandomLength; ++i) name += kCopyLetters[letter(random)];
        descriptor_ = ::openat(folderDescriptor_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor_ >= 0) {
            name_ = std::move(name);
            registration_.Register(folderDescriptor_, name_.c_str());
            return true;
        }
        if (errno != EEXIST) break;
    }
    return Fail("making a copy beside it", why);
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
            return Failed(CopyByReading(sourceDescriptor, descriptor_, from, why));
        return Fail("copying the image", why);
    }
}

namespace {
constexpr std::size_t kJoinedGap = 4096;
}  // namespace

bool WorkingCopy::WriteChanges(std::span<const std::uint8_t> original, std::span<const std::uint8_t> changed,
                               std::string& why) {
    std::size_t at = 0;
    while (at < changed.size()) {
        if (at < original.size() && original[at] == changed[at]) {
            ++at;
            continue;
        }
        // Changes less than a page apart go in one write: the bytes between them are
        // the copy's own already, and a squeeze changes thousands of small runs.
        std::size_t end = at + 1;
        for (std::size_t next = end; next < changed.size() && next - end < kJoinedGap; ++next)
            if (next >= original.size() || original[next] != changed[next]) end = next + 1;
        if (!Failed(WriteBytesAt(descriptor_, changed.subspan(at, end - at), at, "writing the copy", why))) return false;
        at = end;
    }
    if (changed.size() != original.size() && ::ftruncate(descriptor_, static_cast<off_t>(changed.size())) != 0)
        return Fail("sizing the copy", why);
    return true;
}

bool WorkingCopy::WriteAll(std::span<const std::uint8_t> bytes, std::string& why) {
    return Failed(WriteBytesAt(descriptor_, bytes, 0, "writing the copy", why));
}

bool WorkingCopy::Sync(std::string& why) {
    if (::fsync(descriptor_) == 0) return true;
    return Fail("syncing the copy", why);
}

bool WorkingCopy::ReadsBackAs(std::span<const std::uint8_t> bytes, std::string& why) const {
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) {
        why = Reason("reading the copy back");
        return false;
    }
    if (static_cast<std::uint64_t>(status.st_size) != bytes.size()) {
        why = "the copy holds " + std::to_string(status.st_size) + " bytes, not the " + std::to_string(bytes.size()) +
              " written";
        return false;
    }
    std::vector<std::uint8_t> piece(std::min<std::size_t>(bytes.size(), kReadBackPiece));
    for (std::size_t at = 0; at < bytes.size();) {
        const ssize_t got = ::pread(descriptor_, piece.data(), std::min(piece.size(), bytes.size() - at),
                                    static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            why = got < 0 ? Reason("reading the copy back") : "the copy became shorter while it was read back";
            return false;
        }
        const auto read = std::span(piece).first(static_cast<std::size_t>(got));
        const auto [mine, theirs] = std::mismatch(read.begin(), read.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        if (mine != read.end()) {
            why = "the copy reads back other bytes than were written, from byte " +
                  std::to_string(at + static_cast<std::size_t>(mine - read.begin()));
            return false;
        }
        at += static_cast<std::size_t>(got);
    }
    return true;
}

bool WorkingCopy::TakeIdentity(int imageDescriptor, const struct stat& image, std::string& why) {
    struct stat copy {};
    if (::fstat(descriptor_, &copy) != 0) return Fail("reading the copy's owner", why);
    // Only what differs is changed: a user who may write the image but does
    // not own it keeps what the copy already has in common with it.
    if ((copy.st_uid != image.st_uid || copy.st_gid != image.st_gid) &&
        ::fchown(descriptor_, copy.st_uid != image.st_uid ? image.st_uid : static_cast<uid_t>(-1),
                 copy.st_gid != image.st_gid ? image.st_gid : static_cast<gid_t>(-1)) != 0)
        return Fail("keeping the image's owner", why);
    // After the owner, whose change drops a file capability; before the mode,
    // which an access ACL sets too (the image's mode and ACL agree).
    if (!TakeAttributes(imageDescriptor, why)) return false;
    if (::fchmod(descriptor_, image.st_mode & 07777) != 0) return Fail("keeping the image's mode", why);
    return true;
}

bool WorkingCopy::TakeAttributes(int imageDescriptor, std::string& why) {
    std::vector<std::string> wanted;
    std::vector<std::string> present;
    if (!AttributeNames(imageDescriptor, wanted)) return Fail("reading the image's extended attributes", why);
    if (!AttributeNames(descriptor_, present)) return Fail("reading the copy's extended attributes", why);
    std::vector<char> value;
    std::vector<char> copyValue;
    for (const std::string& name : wanted) {
        if (!AttributeValue(imageDescriptor, name, value)) {
            // Removed meanwhile: nothing to carry.
            const int error = errno;
            if (error == ENODATA) continue;
            return Fail(error, "reading the image's extended attribute " + ShownOnConsole(name), why);
        }
        // One the copy has already (inherited, or the file system's own) is left as it is.
        if (std::find(present.begin(), present.end(), name) != present.end() &&
            AttributeValue(descriptor_, name, copyValue) && copyValue == value)
            continue;
        if (::fsetxattr(descriptor_, name.c_str(), value.data(), value.size(), 0) != 0) {
            const int error = errno;
            return Fail(error, "carrying its extended attribute " + ShownOnConsole(name) + " over to the copy", why);
        }
    }
    // What the copy got from its folder (a default ACL) and the image does not have.
    for (const std::string& name : present) {
        if (std::find(wanted.begin(), wanted.end(), name) != wanted.end() ||
            ::fremovexattr(descriptor_, name.c_str()) == 0 || errno == ENODATA)
            continue;
        const int error = errno;
        return Fail(error, "removing the copy's extended attribute " + ShownOnConsole(name), why);
    }
    return true;
}

bool WorkingCopy::TakeNewFileMode(std::string& why) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(descriptor_, 0666 & ~mask) == 0) return true;
    return Fail("setting the image's mode", why);
}

bool WorkingCopy::ReplaceImage(bool& done, std::string& why) {
    done = false;
    {
        InterruptCleanup::Deferred deferred;
        if (::renameat(folderDescriptor_, name_.c_str(), folderDescriptor_, imageName_.c_str()) != 0)
            return Fail("putting the copy in its place", why);
        registration_.Release();
        name_.clear();
        // An interrupt held back meanwhile is dropped: the change is made.
        InterruptCleanup::Disarm();
        done = true;
    }
    if (::fsync(folderDescriptor_) != 0) return Fail("syncing its folder", why);
    return true;
}

bool WorkingCopy::LinkAsNewImage(bool& done, std::string& why) {
    done = false;
    {
        InterruptCleanup::Deferred deferred;
        // A link never replaces a file: one made meanwhile stays as it is.
        const bool linked = ::linkat(folderDescriptor_, name_.c_str(), folderDescriptor_, imageName_.c_str(), 0) == 0;
        // A file system without hard links may still rename without replacing.
        const bool renamed = !linked && errno != EEXIST &&
                             ::renameat2(folderDescriptor_, name_.c_str(), folderDescriptor_, imageName_.c_str(),
                                         RENAME_NOREPLACE) == 0;
        if (!linked && !renamed) {
            if (errno == EEXIST) {
                why = "a file of that name exists";
                return false;
            }
            return Fail("linking the new image in", why);
        }
        if (renamed) {
            registration_.Release();
            name_.clear();
        }
        InterruptCleanup::Disarm();
        done = true;
    }
    Remove();
    if (::fsync(folderDescriptor_) != 0) return Fail("syncing its folder", why);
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

bool CopyNeedsRoomOrPermission(const WorkingCopy& copy) { return NeedsRoomOrPermission(copy.LastError()); }

}  // namespace volcat
