/*
 * Builds the extracted tree under DIR through open descriptors. Open makes and opens DIR.
 * BeginImage records an image's folder names, shown name and time and resets the data budget.
 * EnterDirectory makes the host folders between DIR and the image, then the image's own folder and
 * its directories. ExtractFile writes each file under a temporary name and links it into place.
 * Host levels in hostLevels_ and hostChain_ are reused by later images that share a prefix. The
 * per-image folders in imageFolders_ are closed by CloseImageFolders. Report, Refused and StopOn
 * set incomplete_, and set stopped_ for a full disk or a DIR that takes nothing.
 */
#include "extract/Extractor.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "output/Console.h"
#include "output/HostText.h"
#include "output/InterruptCleanup.h"

namespace volcat {

namespace {
constexpr const char* kBudgetSpent = "the image's extraction budget is spent";
constexpr const char* kNameExists = "a file of that name exists";

// No room is left on the disk (or in the user's quota): nothing more can be written.
bool MeansFull(int error) { return error == ENOSPC || error == EDQUOT; }
// A folder that takes no new entry from this user, whatever the entry.
bool MeansNotWritable(int error) { return error == EACCES || error == EPERM || error == EROFS; }

std::string JoinRelative(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

struct timespec StartOfDay(const FileDate& day) {
    std::tm time{};
    time.tm_year = day.year - 1900;
    time.tm_mon = day.month - 1;
    time.tm_mday = day.day;
    // timegm reads the fields as UTC, so the file gets midnight UTC of its catalogue day; tm_year
    // counts from 1900 and tm_mon from 0.
    return {::timegm(&time), 0};
}

// Writes all of bytes, counting them in written; false with errno set when the
// host refuses some.
bool WriteAll(int descriptor, std::span<const std::uint8_t> bytes, std::uint64_t& written) {
    while (!bytes.empty()) {
        const ssize_t count = ::write(descriptor, bytes.data(), bytes.size());
        // A write cut by a signal is retried rather than treated as a failure.
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) {
            // A zero-byte write for a non-empty buffer sets EIO, so the caller always has an errno
            // to report.
            if (count == 0) errno = EIO;
            return false;
        }
        written += static_cast<std::uint64_t>(count);
        bytes = bytes.subspan(static_cast<std::size_t>(count));
    }
    return true;
}
// A BK text as --show prints it: decoded, in UTF-8, LF ending its lines.
std::vector<std::uint8_t> Utf8Text(ByteSpan bytes, BkTextEncoding encoding) {
    BkTextDecoder decoder(encoding);
    std::wstring text;
    decoder.Decode(bytes, text);
    // Finish flushes whatever the decoder still holds after the last byte.
    decoder.Finish(text);
    const std::string utf8 = EncodeUtf8(text);
    return {utf8.begin(), utf8.end()};
}
}  // namespace

std::unique_ptr<Extractor> Extractor::Open(const std::string& folder, bool binHeaders, std::string& reason) {
    // An existing DIR is reused; the O_DIRECTORY open below then rejects one that is not a folder.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        reason = std::strerror(errno);
        return nullptr;
    }
    const int top = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) {
        reason = std::strerror(errno);
        return nullptr;
    }
    return std::make_unique<Extractor>(top, folder, binHeaders);
}

Extractor::Extractor(int top, std::string folder, bool binHeaders)
    : top_(top), folder_(std::move(folder)), binHeaders_(binHeaders), hostChain_(FolderChain::kNoLinks, top) {
    struct stat status {};
    ::fstat(top_, &status);
    identity_ = {status.st_dev, status.st_ino};
}

Extractor::~Extractor() {
    CloseImageFolders(0);
    while (!hostLevels_.empty()) {
        // A blocked level pushed nothing onto hostChain_, so only unblocked levels pop it, as in
        // ReachImageFolder.
        if (hostLevels_.back().folder.blockedReason.empty()) hostChain_.Pop();
        hostLevels_.pop_back();
    }
    ::close(top_);
}

void Extractor::BeginImage(std::string_view relativeFolder, std::wstring_view shownName, const struct stat& imageStatus) {
    CloseImageFolders(0);
    // Only the names are kept here: host folders are made at the image's first depth-1 directory,
    // so an image with no directory lines makes nothing.
    imageFolderNames_ = SplitPathNames(relativeFolder);
    imageShownName_ = shownName;
    imageTime_ = imageStatus.st_mtim;
    // A negative size is clamped to 0 before the budget is set.
    budget_.BeginImage(static_cast<std::uint64_t>(std::max<off_t>(imageStatus.st_size, 0)));
}

void Extractor::EnterDirectory(int depth, std::wstring_view name) {
    if (depth < 1 || stopped_) return;
    // Keeps folders of depth 1 .. depth-1 and closes the rest: entering depth 3 from depth 4 keeps
    // the image folder and the depth-2 folder.
    CloseImageFolders(static_cast<std::size_t>(depth - 1));
    if (depth == 1) {
        ReachImageFolder();
        HostLevel* host = hostLevels_.empty() ? nullptr : &hostLevels_.back();
        // The image's folder is named from its shown name and claimed among the innermost host
        // folder's names, or topClaims_ when the image lies in the start folder.
        imageFolders_.push_back(MakeFolder(hostChain_.Innermost(), host ? host->folder.claims : topClaims_,
                                           host ? host->folder.pathFromTop : std::string(),
                                           host ? host->folder.blockedReason : std::string(),
                                           SafeHostName(imageShownName_)));
        return;
    }
    // A walk cut short leaves no gap: a directory lies in the last folder made.
    if (imageFolders_.empty()) return;
    MadeFolder& parent = imageFolders_.back();
    imageFolders_.push_back(
        MakeFolder(parent.descriptor, parent.claims, parent.pathFromTop, parent.blockedReason, SafeHostName(name)));
}

void Extractor::ReachImageFolder() {
    std::size_t common = 0;
    // Reuses the host levels shared with the previous image: "a/b" then "a/c" gives common 1, pops
    // "b" and makes "c".
    while (common < hostLevels_.size() && common < imageFolderNames_.size() &&
           hostLevels_[common].hostName == imageFolderNames_[common])
        ++common;
    while (hostLevels_.size() > common) {
        if (hostLevels_.back().folder.blockedReason.empty()) hostChain_.Pop();
        hostLevels_.pop_back();
    }
    for (std::size_t level = common; level < imageFolderNames_.size(); ++level) {
        HostLevel* parent = hostLevels_.empty() ? nullptr : &hostLevels_.back();
        // Scanned folders keep their host names as they are.
        MadeFolder folder = MakeFolder(hostChain_.Innermost(), parent ? parent->folder.claims : topClaims_,
                                       parent ? parent->folder.pathFromTop : std::string(),
                                       parent ? parent->folder.blockedReason : std::string(), imageFolderNames_[level]);
        // Blocked levels go onto hostLevels_ but not onto the chain; their children inherit the
        // block through parentBlock and so never use Innermost.
        if (folder.blockedReason.empty()) hostChain_.Push(folder.name, folder.descriptor);
        folder.descriptor = -1;  // the chain holds it now
        hostLevels_.push_back({imageFolderNames_[level], std::move(folder)});
    }
}

Extractor::MadeFolder Extractor::MakeFolder(int parentDescriptor, NameClaims& parentClaims, const std::string& parentPath,
                                            const std::string& parentBlock, std::string_view name) {
    MadeFolder folder;
    // The name is claimed even when the folder will be blocked, so skipped folders and files still
    // get distinct reported names.
    folder.name = parentClaims.Claim(name);
    folder.pathFromTop = JoinRelative(parentPath, folder.name);
    folder.blockedReason = parentBlock;
    if (!parentBlock.empty()) return folder;
    if (parentDescriptor < 0) {
        folder.blockedReason = "its folder can no longer be reached";
        return folder;
    }
    // An existing folder makes mkdirat fail with EEXIST and is reused; madeNow stays false, so
    // CloseImageFolders leaves its times alone.
    folder.madeNow = ::mkdirat(parentDescriptor, folder.name.c_str(), 0777) == 0;
    const int makeError = folder.madeNow ? 0 : errno;
    // O_NOFOLLOW makes a link at that name fail with ELOOP, reported as "exists and is not a
    // folder", so the tree never leaves DIR.
    folder.descriptor = ::openat(parentDescriptor, folder.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder.descriptor < 0) {
        // A folder that could not be made is missing: the making says why.
        const int error = makeError != 0 && makeError != EEXIST ? makeError : errno;
        folder.blockedReason = error == ENOTDIR || error == ELOOP
                                   ? ShownOnConsole(folder.pathFromTop) + " exists and is not a folder"
                                   : std::string(std::strerror(error));
        // inDir is true only for entries made directly in DIR, where a permission or read-only
        // error stops everything.
        StopOn(error, parentDescriptor == top_);
    }
    return folder;
}

void Extractor::ExtractFile(std::wstring_view name, std::uint32_t length, std::optional<std::array<std::uint8_t, 4>> binHeader,
                            std::optional<FileDate> day, const FileDataSource& data,
                            std::optional<BkTextEncoding> text) {
    // No folder exists until the image's depth-1 directory arrives, and after a stop every file is
    // passed over silently.
    if (imageFolders_.empty() || stopped_) return;
    MadeFolder& folder = imageFolders_.back();
    // The name is claimed before any check, so each skipped file still reserves its name~N.
    const std::string fileName = folder.claims.Claim(SafeHostName(name));
    const std::string path = JoinRelative(folder.pathFromTop, fileName);
    if (!folder.blockedReason.empty()) return Report(path, "skipped: " + folder.blockedReason);
    if (budget_.SpentFor(length)) return Report(path, std::string("skipped: ") + kBudgetSpent);
    struct stat existing {};
    // Any existing entry, including a dangling link (AT_SYMLINK_NOFOLLOW), keeps its name and the
    // file is skipped.
    if (::fstatat(folder.descriptor, fileName.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return Report(path, std::string("skipped: ") + kNameExists);

    // The file is written under a name of its own and takes its real name only
    // when it is complete, so no half-written file can look complete.
    const std::string temporaryName =
        ".volcat-" + std::to_string(::getpid()) + "-" + std::to_string(++temporaryCount_) + ".tmp";
    // Registered before it is made, so that an interrupt right after the create
    // still finds it; the name holds this process's number, so it is nobody else's.
    InterruptCleanup::Registration registration;
    registration.Register(folder.descriptor, temporaryName.c_str());
    // O_EXCL makes the create fail rather than reuse an entry already at the temporary name.
    const int file = ::openat(folder.descriptor, temporaryName.c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (file < 0) return Refused(path, errno);

    int writeError = 0;
    std::uint64_t headerBytes = 0;
    FileDataResult outcome;
    std::uint64_t written = 0;
    bool notText = false;
    if (text) {
        // Whether a file is a text is known only at its end: it is read whole first.
        std::vector<std::uint8_t> bytes;
        BkTextTally tally;
        // In text mode the whole file is held in memory, because the tally decides only after the
        // last piece.
        outcome = budget_.Read(length, data, [&](ByteSpan piece) {
            tally.Count(piece);
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            return true;
        });
        notText = tally.MostlyNotText();
        // A text is converted to UTF-8 and gets no header; a non-text gets the header, if any, and
        // then its raw bytes.
        if (!notText)
            bytes = Utf8Text(bytes, *text);
        else if (binHeader && !WriteAll(file, *binHeader, headerBytes))
            writeError = errno;
        std::uint64_t kept = 0;
        if (writeError == 0 && !WriteAll(file, bytes, kept)) writeError = errno;
        // written counts bytes read from the image, not UTF-8 bytes kept, so the short-file report
        // compares like with like.
        written = outcome.bytes;
    } else {
        // A failed header write skips reading the data altogether.
        if (binHeader && !WriteAll(file, *binHeader, headerBytes)) writeError = errno;
        if (writeError == 0) {
            outcome = budget_.Read(length, data, [&](ByteSpan bytes) {
                if (WriteAll(file, bytes, written)) return true;
                // The callback records the error and returns false instead of continuing to write.
                writeError = errno;
                return false;
            });
        }
    }
    // The catalogue date is used when the file has one; otherwise the image's own time.
    const struct timespec time = day ? StartOfDay(*day) : imageTime_;
    const struct timespec times[2] = {time, time};
    ::futimens(file, times);
    // A failing close counts as a write error, because buffered data may be refused only at close.
    if (::close(file) != 0 && writeError == 0) writeError = errno;

    // What the host did not take whole never takes the file's name, so that a
    // later run, with room made, writes it.
    if (writeError != 0) {
        ::unlinkat(folder.descriptor, temporaryName.c_str(), 0);
        registration.Release();
        return Refused(path, writeError);
    }
    std::string shortReason;
    // The budget limit gets its own message; other incomplete ends are described by
    // ShortReasonText.
    if (outcome.end == FileDataEnd::kLimitReached) {
        shortReason = kBudgetSpent;
    } else if (!outcome.Complete()) {
        shortReason = ShortReasonText(outcome.end);
    }
    // linkat never replaces an entry: a name taken meanwhile fails with EEXIST. The temporary name
    // is removed either way.
    const bool linked = ::linkat(folder.descriptor, temporaryName.c_str(), folder.descriptor, fileName.c_str(), 0) == 0;
    // errno is saved before unlinkat can overwrite it.
    const int linkError = errno;
    ::unlinkat(folder.descriptor, temporaryName.c_str(), 0);
    registration.Release();
    if (!linked && linkError == EEXIST)
        Report(path, std::string("skipped: ") + kNameExists);
    else if (!linked)
        Refused(path, linkError);
    else if (!shortReason.empty())
        Report(path, std::to_string(written) + " of " + std::to_string(length) + " bytes: " + shortReason);
    // The not-text note is printed only for a file that actually took its name.
    if (linked && notText) Console::Shared().Message("volcat: " + ShownOnConsole(path) + ": not text, written as it is");
}

void Extractor::EndImage() { CloseImageFolders(0); }

// Folders made for an image take its time once everything in them is written.
void Extractor::CloseImageFolders(std::size_t keep) {
    // keep counts the folders to retain, so 0 closes every per-image folder, deepest first.
    while (imageFolders_.size() > keep) {
        MadeFolder& folder = imageFolders_.back();
        if (folder.descriptor >= 0) {
            // Only folders made by this run take the image's time; folders found in place keep
            // their own.
            if (folder.madeNow) {
                const struct timespec times[2] = {imageTime_, imageTime_};
                ::futimens(folder.descriptor, times);
            }
            ::close(folder.descriptor);
        }
        imageFolders_.pop_back();
    }
}

void Extractor::Report(const std::string& path, const std::string& what) {
    Console::Shared().Message("volcat: " + ShownOnConsole(path) + ": " + what);
    // Every report, including a short write, makes the run incomplete.
    incomplete_ = true;
}

void Extractor::Refused(const std::string& path, int error) {
    Report(path, std::string("skipped: ") + std::strerror(error));
    // inDir is false here, so a refused file stops the extraction only for a full disk or quota.
    StopOn(error, false);
}

void Extractor::StopOn(int error, bool inDir) {
    // Only the first stop is announced.
    if (stopped_) return;
    if (MeansFull(error))
        Console::Shared().Message(std::string("volcat: extraction stopped: ") + std::strerror(error));
    else if (inDir && MeansNotWritable(error))
        Console::Shared().Message("volcat: cannot extract into " + ShownOnConsole(folder_) + ": " + std::strerror(error));
    else
        return;
    stopped_ = true;
    incomplete_ = true;
}

}  // namespace volcat
