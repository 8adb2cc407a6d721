#include "write/ImageChange.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "archive/ArchiveNames.h"
#include "image/BkTextEncoder.h"
#include "image/CatalogItem.h"
#include "image/StoredBytes.h"
#include "listing/DiskTextEncoding.h"
#include "listing/FormatDetector.h"
#include "output/HostText.h"
#include "write/HostItems.h"
#include "write/EditorFactory.h"
#include "write/ImageLock.h"

namespace volcat {

namespace {

constexpr int kExitRefused = 2;
constexpr int kExitNotVerified = 3;
constexpr std::int64_t kBlockBytes = 512;
// No BK floppy disk is larger: a header that states more is no trimmed floppy.
constexpr std::int64_t kMostGrownBlocks = 1700;

class Outcome {
public:
    explicit Outcome(const std::string& image) : shown_(ShownOnConsole(image)) {}
    WriteOutcome& Refuse(const std::string& reason, int exitCode = kExitRefused) {
        Say(reason);
        outcome_.exitCode = exitCode;
        return outcome_;
    }
    void Say(const std::string& reason) { outcome_.messages.push_back("volcat: " + shown_ + ": " + reason); }
    WriteOutcome& Done() { return outcome_; }

private:
    std::string shown_;
    WriteOutcome outcome_;
};

FileDate Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    ::localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

// The folder and the name of a path.
std::pair<std::string, std::string> FolderAndName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// An archive, or a compressed image: which image of it is meant, the path alone
// cannot say.
bool IsArchivePath(const std::string& path) {
    const std::string name = FolderAndName(path).second;
    return IsArchiveName(name) || IsCompressedImageName(name);
}

// A path whose folder part runs through an archive file (games.zip/disk.img).
bool ThroughArchive(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        struct stat status {};
        if (IsArchivePath(folder) && ::stat(folder.c_str(), &status) == 0 && S_ISREG(status.st_mode)) return true;
    }
    return false;
}

// The names the listing takes for a floppy image; a hard disk's .hdi is no floppy.
bool IsFloppyName(const std::string& name) {
    const auto dot = name.find_last_of('.');
    if (dot == std::string::npos) return false;
    std::string extension = name.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension == ".img" || extension == ".bkd" || extension == ".dsk";
}

// A step of the copy that failed, and when the host wanted room or permission
// beside the image, that a change needs them there.
std::string CopyFailure(const WorkingCopy& copy, const std::string& why) {
    if (!CopyNeedsRoomOrPermission(copy)) return why;
    return why + ": the change needs a full copy of the image beside it";
}

// A path that goes through a logical disk, or names one unless namedMayBeOne: a
// logical disk that is a file of its disk (an RT-11 .DSK) is deleted as that file.
bool ThroughLogicalDisk(const DiskSnapshot& snapshot, const std::wstring& path, bool namedMayBeOne) {
    std::wstring prefix;
    std::vector<std::wstring> components = PathComponents(path);
    if (namedMayBeOne && !components.empty()) components.pop_back();
    for (const std::wstring& component : components) {
        prefix += L"/" + component;
        const auto found = snapshot.entries.find(prefix);
        if (found != snapshot.entries.end() && (found->second.item.attributes & ATTR_LOGDISK)) return true;
    }
    return false;
}

// The whole image, read from the locked descriptor.
bool ReadWhole(int descriptor, std::int64_t length, std::vector<std::uint8_t>& bytes, std::string& why) {
    bytes.resize(static_cast<std::size_t>(length));
    int error = 0;
    if (StoredBytes::InFile(descriptor, 0, length).ReadAt(0, bytes, &error) == bytes.size()) return true;
    why = error != 0 ? std::string("reading it: ") + std::strerror(error) : "it became shorter while it was read";
    return false;
}

// The usage checks' problems as refusals; a trimmed image that --grow could pad
// names it.
void RefuseUnsound(const DiskUsage& usage, Outcome& outcome) {
    for (const std::wstring& problem : usage.problems) outcome.Say(EncodeUtf8(problem));
    const bool trimmed = usage.diskBlocks && *usage.diskBlocks > usage.imageBlocks;
    if (trimmed && *usage.diskBlocks <= kMostGrownBlocks)
        outcome.Say("a trimmed image: --grow pads it with zero blocks to the " + std::to_string(*usage.diskBlocks) +
                    " blocks its header states");
    else if (trimmed)
        outcome.Say("its header states " + std::to_string(*usage.diskBlocks) + " blocks, more than " +
                    std::to_string(kMostGrownBlocks) + ": not a size to grow to");
    outcome.Say("not changed: its usage checks find problems");
}

// --koi: each host file, a UTF-8 text, in the character set of the disk's texts;
// every one that cannot be is named, a line each.
bool EncodeHostTexts(OsType format, std::vector<HostItem>& items, Outcome& outcome) {
    bool encoded = true;
    for (HostItem& item : items) {
        if (item.folder) continue;
        const std::vector<std::uint8_t>& data = item.file.data;
        EncodedBkText text =
            EncodeHostText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), TextEncodingOf(format));
        if (text.Refused()) {
            outcome.Done().messages.push_back("volcat: " + ShownOnConsole(item.hostPath) + ": " + text.refusal);
            encoded = false;
        } else {
            item.file.data = std::move(text.bytes);
        }
    }
    return encoded;
}

}  // namespace

WriteOutcome ChangeImage(const WriteRequest& request, const std::string& image, const EditorFactory& editors,
                         const WriteHooks& hooks) {
    Outcome outcome(image);
    if (IsArchivePath(image)) return outcome.Refuse("an archive: extract the image from it first");
    // A link is followed: the change goes to its target, and the link stays.
    char resolved[PATH_MAX];
    if (::realpath(image.c_str(), resolved) == nullptr) {
        const int error = errno;
        if (error == ENOTDIR && ThroughArchive(image))
            return outcome.Refuse("inside an archive: extract the image from it first");
        return outcome.Refuse(std::strerror(error));
    }
    const std::string target = resolved;
    if (IsArchivePath(target)) return outcome.Refuse("an archive: extract the image from it first");
    struct stat status {};
    if (::stat(target.c_str(), &status) != 0) return outcome.Refuse(std::strerror(errno));
    if (!S_ISREG(status.st_mode)) return outcome.Refuse("not a regular file");
    // The copy is renamed over the image, which needs only the folder's write
    // permission: the image's own must be asked for, or a read-only image, or one
    // a user may read but not write, would be replaced all the same.
    if (!request.dryRun && ::access(target.c_str(), W_OK) != 0)
        return outcome.Refuse(std::string("cannot be written: ") + std::strerror(errno));

    std::string why;
    ImageLock lock;
    if (!lock.Lock(target, why)) return outcome.Refuse(why);
    const auto [folder, name] = FolderAndName(target);
    if (!request.dryRun) {
        const int folderDescriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderDescriptor >= 0) {
            RemoveLeftoverCopies(folderDescriptor, name, lock.Status().st_uid);
            ::close(folderDescriptor);
        }
    }
    // The copy takes the place of one name: every other would keep the old disk.
    // Counted after the leftovers are gone: a --new killed between its link and
    // the removal of its copy leaves the copy as a second name.
    struct stat locked {};
    if (::fstat(lock.Descriptor(), &locked) != 0) return outcome.Refuse(std::strerror(errno));
    if (locked.st_nlink > 1)
        return outcome.Refuse("it has " + std::to_string(locked.st_nlink) +
                              " hard links: the change would reach one name, the others would keep the old disk");

    // Detected as the folder scan does, so that a hard disk is named as one.
    const OsType format = DetectImageFile(target).osType;
    if (format != OS_UNKNOWN && format != OS_READ_ERROR && !WritesFormat(format))
        return outcome.Refuse("a disk of " + EncodeUtf8(OsTypeName(format)) +
                              ": VOLCAT writes " + WritableFormatNames() + " disks only");
    auto before = TakeSnapshot(target, why);
    if (!before) return outcome.Refuse(why);
    if (!WritesFormat(before->osType))
        return outcome.Refuse("a disk of " + EncodeUtf8(OsTypeName(before->osType)) +
                              ": VOLCAT writes " + WritableFormatNames() + " disks only");
    // Only CSIDOS3 keeps the pages a file loads into.
    if (request.pages && before->osType != OS_CSIDOS3)
        return outcome.Refuse("--pages is for CSIDOS3 disks: " + EncodeUtf8(OsTypeName(before->osType)) +
                              " keeps no memory pages");
    const std::wstring into = NormalPath(DecodeHostPath(
        request.mode == WriteMode::kAdd ? request.into.value_or("/") : request.pathInImage));
    const bool intoLogicalDisk =
        ThroughLogicalDisk(*before, into, request.mode == WriteMode::kDelete || request.mode == WriteMode::kMove) ||
        (request.mode == WriteMode::kMove && request.into &&
         ThroughLogicalDisk(*before, NormalPath(DecodeHostPath(*request.into)), false));
    if (!WritesIntoLogicalDisks(before->osType) && intoLogicalDisk)
        return outcome.Refuse("logical disks cannot be written");

    const DiskUsage& usage = before->usage;
    const bool growing = request.grow && usage.diskBlocks && *usage.diskBlocks > usage.imageBlocks &&
                         *usage.diskBlocks <= kMostGrownBlocks;
    // Space no entry owns is never allocated: only what makes a change unsafe refuses it.
    if (!usage.SafeToChange() && !growing) {
        RefuseUnsound(usage, outcome);
        outcome.Done().exitCode = kExitRefused;
        return outcome.Done();
    }
    const std::int64_t length = growing ? *usage.diskBlocks * kBlockBytes : before->imageLength;

    std::vector<std::string> hostFailures;
    std::vector<HostItem> items = CollectHostItems(request, length, hostFailures);
    if (!hostFailures.empty()) {
        for (const std::string& failure : hostFailures) outcome.Done().messages.push_back("volcat: " + failure);
        outcome.Done().exitCode = kExitRefused;
        return outcome.Done();
    }
    if (request.koi && !EncodeHostTexts(before->osType, items, outcome)) {
        outcome.Done().exitCode = kExitRefused;
        return outcome.Done();
    }

    std::vector<std::uint8_t> original;
    if (!ReadWhole(lock.Descriptor(), static_cast<std::int64_t>(lock.Status().st_size), original, why))
        return outcome.Refuse(why);
    if (static_cast<std::int64_t>(original.size()) != before->imageLength)
        return outcome.Refuse("it changed while it was read");

    std::vector<std::uint8_t> edited = original;
    if (growing) {
        // The padded disk must be sound as it is before anything is put on it; it is
        // read in memory, so that a refusal or a dry run writes nothing.
        edited.resize(static_cast<std::size_t>(length), 0);
        before = TakeSnapshotOfBytes(edited, why);
        if (!before) return outcome.Refuse("padded to " + std::to_string(length / kBlockBytes) + " blocks: " + why);
        if (!before->usage.SafeToChange()) {
            for (const std::wstring& problem : before->usage.problems) outcome.Say(EncodeUtf8(problem));
            return outcome.Refuse("padded to " + std::to_string(length / kBlockBytes) +
                                  " blocks, its usage checks still find problems: not grown");
        }
    }

    const auto editor = editors(before->osType, edited, Today());
    if (!editor)
        return outcome.Refuse("VOLCAT cannot write " + EncodeUtf8(OsTypeName(before->osType)) + " disks yet");
    ExpectedChange expected;
    expected.imageLength = length;
    if (const std::string refusal = EditInMemory(*editor, edited, request, items, *before, expected);
        !refusal.empty()) {
        // Every file that cannot go on is named, a line each.
        std::size_t start = 0;
        for (std::size_t end = refusal.find('\n'); end != std::string::npos; end = refusal.find('\n', start)) {
            outcome.Say(refusal.substr(start, end - start));
            start = end + 1;
        }
        return outcome.Refuse(refusal.substr(start));
    }
    if (request.dryRun) {
        if (growing)
            outcome.Done().plan.push_back("image: " + std::to_string(original.size() / kBlockBytes) + " -> " +
                                          std::to_string(length / kBlockBytes) + " blocks, padded with zero blocks");
        for (const std::string& line : editor->Plan()) outcome.Done().plan.push_back(line);
        return outcome.Done();
    }

    // Nothing to change (a directory --parents found, a mark already as asked): the
    // image is left as it is.
    if (edited == original) return outcome.Done();

    WorkingCopy copy;
    // The growth is written with the change.
    if (!copy.Create(folder, name, why) || !copy.CopyFrom(lock.Descriptor(), why) ||
        !copy.WriteChanges(original, edited, why) || !copy.Sync(why))
        return outcome.Refuse(CopyFailure(copy, why));
    if (hooks.afterWrite) hooks.afterWrite(copy, *before, expected);
    // A byte the host got wrong may lie where no reader looks (a date, a free
    // area's fields): the copy must hold exactly the planned bytes first.
    if (!copy.ReadsBackAs(edited, why)) return outcome.Refuse("verification failed: " + why, kExitNotVerified);
    const auto after = TakeSnapshot(copy.Path(), why);
    if (!after) return outcome.Refuse("verification failed: " + why, kExitNotVerified);
    if (const std::string differs = VerifyChange(*before, *after, expected); !differs.empty())
        return outcome.Refuse("verification failed: " + differs, kExitNotVerified);
    if (hooks.beforeReplace) hooks.beforeReplace();
    if (!copy.TakeIdentity(lock.Descriptor(), lock.Status(), why)) return outcome.Refuse(why);
    bool replaced = false;
    const bool synced = copy.ReplaceImage(replaced, why);
    if (hooks.afterReplace) hooks.afterReplace();
    if (!replaced) return outcome.Refuse(CopyFailure(copy, why));
    if (!synced) outcome.Say("changed, but " + why + ": the change may not outlast a crash of the host");
    return outcome.Done();
}

WriteOutcome MakeNewImage(const WriteRequest& request, const std::string& image, const WriteHooks& hooks) {
    Outcome outcome(image);
    struct stat status {};
    if (::lstat(image.c_str(), &status) == 0) return outcome.Refuse("a file of that name exists");
    if (errno == ENOTDIR && ThroughArchive(image)) return outcome.Refuse("inside an archive: make the disk outside it");
    const auto [folder, name] = FolderAndName(image);
    if (name.empty() || name == "." || name == "..") return outcome.Refuse("not a file name");
    // The listing takes a floppy by its name alone.
    if (!IsFloppyName(name)) return outcome.Refuse("a new floppy is named *.img, *.bkd or *.dsk (any letter case)");
    std::string why;
    const auto blank = MakeBlankDisk(request.newFormat, request.newBlocks, why);
    if (!blank) return outcome.Refuse(why);

    WorkingCopy copy;
    if (!copy.Create(folder, name, why) || !copy.WriteAll(*blank, why) || !copy.Sync(why)) return outcome.Refuse(why);
    if (hooks.afterWrite) hooks.afterWrite(copy, DiskSnapshot{}, ExpectedChange{});
    if (!copy.ReadsBackAs(*blank, why)) return outcome.Refuse("verification failed: " + why, kExitNotVerified);
    const auto made = TakeSnapshot(copy.Path(), why);
    if (!made) return outcome.Refuse("verification failed: " + why, kExitNotVerified);
    if (made->osType != request.newFormat)
        return outcome.Refuse("verification failed: the readers find " + EncodeUtf8(OsTypeName(made->osType)) +
                                  ", not " + EncodeUtf8(OsTypeName(request.newFormat)),
                              kExitNotVerified);
    if (!made->entries.empty()) return outcome.Refuse("verification failed: the catalogue is not empty", kExitNotVerified);
    if (!made->usage.Sound())
        return outcome.Refuse("verification failed: usage check: " + EncodeUtf8(made->usage.FirstFault()),
                              kExitNotVerified);
    if (hooks.beforeReplace) hooks.beforeReplace();
    if (!copy.TakeNewFileMode(why)) return outcome.Refuse(why);
    bool linked = false;
    const bool synced = copy.LinkAsNewImage(linked, why);
    if (hooks.afterReplace) hooks.afterReplace();
    if (!linked) return outcome.Refuse(why);
    if (!synced) outcome.Say("made, but " + why + ": the disk may not outlast a crash of the host");
    return outcome.Done();
}

}  // namespace volcat
