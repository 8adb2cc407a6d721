#include "app/FolderScanner.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "output/Console.h"
#include "output/HostText.h"
#include "output/PrintfForms.h"
#include "archive/ArchiveNames.h"
#include "image/ImageFile.h"
#include "listing/FormatDetector.h"

namespace volcat {

namespace {

FolderScanner::EntryReader entryReader = ::readdir;

struct HostEntry {
    std::string name;
    bool isFolder = false;
    bool isRegularFile = false;
};

// Links are followed: a link to a folder is a folder. A dangling link is a file
// that cannot be read. The entry is looked up by its name in the open folder.
HostEntry Classify(int folderDescriptor, const dirent& entry) {
    HostEntry result{entry.d_name};
    if (entry.d_type == DT_DIR || entry.d_type == DT_REG) {
        result.isFolder = entry.d_type == DT_DIR;
        result.isRegularFile = entry.d_type == DT_REG;
        return result;
    }
    struct stat status {};
    if (::fstatat(folderDescriptor, entry.d_name, &status, 0) == 0) {
        result.isFolder = S_ISDIR(status.st_mode);
        result.isRegularFile = S_ISREG(status.st_mode);
    }
    return result;
}

// A name the folder lists that leads to no file (a dangling or looping link): the
// errno of the lookup; 0 for whatever is there, such as a FIFO, which is never read.
int LookupError(int folderDescriptor, const char* name) {
    struct stat status {};
    return ::fstatat(folderDescriptor, name, &status, 0) != 0 ? errno : 0;
}

// An image is shown with its extension in lower case (GAME.DSK as GAME.dsk).
std::wstring ShownImageName(const std::string& name) {
    const std::string extension = LowerCaseExtension(name);
    return DecodeHostName(name.substr(0, name.size() - extension.size()) + extension);
}

// The errno that keeps a folder from being entered: it does not exist, is not a
// folder or cannot be searched; 0 when it can be entered. status is filled when it exists.
int EnterError(int parentDescriptor, const char* name, struct stat& status) {
    if (::fstatat(parentDescriptor, name, &status, 0) != 0) return errno;
    if (!S_ISDIR(status.st_mode)) return ENOTDIR;
    return ::faccessat(parentDescriptor, name, X_OK, 0) != 0 ? errno : 0;
}

}  // namespace

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

namespace {
bool IsRegularFileNamed(const std::string& path, bool (*nameFits)(const std::string& name)) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && nameFits(NamePartOf(path));
}
}  // namespace

bool IsImageFile(const std::string& path) {
    return IsRegularFileNamed(path, [](const std::string& name) { return IsImageExtension(LowerCaseExtension(name)); });
}

bool IsArchiveFile(const std::string& path) {
    return IsRegularFileNamed(path, [](const std::string& name) { return IsArchiveName(name); });
}

std::string NamePartOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderPartOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : TrimTrailingSeparators(path.substr(0, slash + 1));
}

std::optional<std::string> RefusedStartOperand(const std::string& path, bool isFile) {
    std::string shown = path;
    std::string_view what = "cannot read";
    int error = 0;
    if (isFile) {
        ImageFile file;
        std::array<std::uint8_t, 1> first{};
        if (file.Open(path)) file.ReadAt(0, first);
        error = file.HostError();
    } else {
        shown = TrimTrailingSeparators(path);
        struct stat status {};
        what = "cannot enter";
        error = EnterError(AT_FDCWD, shown.c_str(), status);
        if (const int descriptor = error ? -1 : ::open(shown.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); descriptor >= 0)
            ::close(descriptor);
        else if (error == 0) {
            what = "cannot list";
            error = errno;
        }
    }
    if (error == 0) return std::nullopt;
    return "volcat: " + std::string(what) + " " + ShownOnConsole(shown) + ": " + std::strerror(error);
}

std::string TrimTrailingSeparators(std::string folder) {
    const auto lastKept = folder.find_last_not_of('/');
    if (lastKept == std::string::npos) return folder.empty() ? folder : std::string("/");
    folder.erase(lastKept + 1);
    return folder;
}

FolderScanner::FolderScanner(const Settings& settings, OutputFile& listFile, OutputFile& textFile,
                             WalkEvents& events)
    : settings_(settings), listFile_(listFile), textFile_(textFile), events_(events), navigator_(events) {}

void FolderScanner::ScanFolder(std::string folder) {
    folder = TrimTrailingSeparators(std::move(folder));
    int enterError = 0;
    if (!ScanOneFolder(AT_FDCWD, folder, folder, enterError)) ReportRefused("cannot enter", folder, enterError);
}

void FolderScanner::ScanImageFile(const std::string& path) { ScanFileOperand(path, false); }

void FolderScanner::ScanArchiveFile(const std::string& path) { ScanFileOperand(path, true); }

void FolderScanner::ScanFileOperand(const std::string& path, bool isArchive) {
    const std::string folder = FolderPartOf(path);
    const std::string name = NamePartOf(path);
    const std::wstring shownFolder = DecodeHostPath(folder);
    events_.FolderBegins({folder, shownFolder});
    ShowProgress(shownFolder, false);
    if (isArchive) {
        // The archive is the one subfolder of its folder.
        events_.FolderEnds({folder, shownFolder});
        ScanHostArchive(AT_FDCWD, path, JoinPath(folder, name));
        return;
    }
    // The image is opened by its name in its folder, which needs only to be searched.
    const int descriptor = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    shownFolderWithSeparator_ = ShownFolderWithSeparator(shownFolder);
    ProcessImage({JoinPath(folder, name), descriptor, name.c_str(), descriptor >= 0}, shownFolder, ShownImageName(name));
    if (descriptor >= 0) ::close(descriptor);
    events_.FolderEnds({folder, shownFolder});
}

bool FolderScanner::ScanOneFolder(int parentDescriptor, const std::string& nameInParent, const std::string& folder,
                                  int& enterError) {
    struct stat status {};
    enterError = EnterError(parentDescriptor, nameInParent.c_str(), status);
    const auto identity = std::make_pair(status.st_dev, status.st_ino);
    if (S_ISDIR(status.st_mode) && scannedFolders_.contains(identity)) return true;

    const std::wstring shownFolder = DecodeHostPath(folder);
    events_.FolderBegins({folder, shownFolder});
    if (enterError != 0) {
        events_.FolderUnreachable({folder, shownFolder});
        return false;
    }
    ShowProgress(shownFolder, false);
    scannedFolders_.insert(identity);

    // The folder stays open while its entries are looked at and its images read:
    // they are found through it.
    const int descriptor = ::openat(parentDescriptor, nameInParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        const int listError = errno;
        events_.FolderUnlisted({folder, shownFolder});
        ReportRefused("cannot list", folder, listError);
        return true;
    }
    chain_.Push(nameInParent, descriptor);
    std::vector<FolderEntry> entries;
    if (const int listError = ReadFolderEntries(descriptor, entries); listError == 0) {
        const FolderPlace place{folder, shownFolder, descriptor};
        ListImages(place, entries);
        ScanBelow(place, entries);
    } else {
        events_.FolderUnlisted({folder, shownFolder});
        ReportRefused("cannot list", folder, listError);
    }
    chain_.Pop();
    return true;
}

void FolderScanner::ReportRefused(std::string_view what, const std::string& hostPath, int error) {
    Console::Shared().Message("volcat: " + std::string(what) + " " + ShownOnConsole(hostPath) + ": " + std::strerror(error));
    runIncomplete_ = true;
}

int FolderScanner::ReadFolderEntries(int folderDescriptor, std::vector<FolderEntry>& entries) const {
    // The entries are read through a descriptor of their own: the folder's stays
    // open for its images and subfolders.
    const int listingDescriptor = ::fcntl(folderDescriptor, F_DUPFD_CLOEXEC, 0);
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(
        listingDescriptor >= 0 ? ::fdopendir(listingDescriptor) : nullptr, ::closedir);
    if (!directory) {
        const int error = errno;
        if (listingDescriptor >= 0) ::close(listingDescriptor);
        return error;
    }
    for (;;) {
        // readdir answers null at the end and on a failure alike: only errno tells.
        errno = 0;
        const dirent* entry = entryReader(directory.get());
        if (entry == nullptr && errno != 0) {
            // Some of the entries are no listing of the folder.
            const int error = errno;
            entries.clear();
            return error;
        }
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        const HostEntry found = Classify(folderDescriptor, *entry);
        entries.push_back({found.name, KindOfHostEntry(found.name, found.isFolder), found.isRegularFile});
    }
    // Byte order of the raw names, so that the same archive always lists the same way.
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
    return 0;
}

void FolderScanner::SetEntryReader(EntryReader reader) { entryReader = reader ? reader : ::readdir; }

FolderScanner::EntryKind FolderScanner::KindOfHostEntry(const std::string& name, bool isFolder) const {
    if (isFolder) return EntryKind::kFolder;
    if (settings_.listArchives && IsArchiveName(name)) return EntryKind::kArchive;
    return IsImageExtension(LowerCaseExtension(name)) ? EntryKind::kImage : EntryKind::kOther;
}

void FolderScanner::ListImages(const FolderPlace& place, const std::vector<FolderEntry>& entries,
                               const std::vector<std::string>* archiveFaults) {
    const FolderRef folder{place.hostPath, place.shownFolder};
    shownFolderWithSeparator_ = ShownFolderWithSeparator(place.shownFolder);
    for (const FolderEntry& entry : entries) {
        if (OutputFailed()) return;
        if (entry.kind != EntryKind::kImage) continue;
        FoundImage image{JoinPath(place.hostPath, entry.name), place.descriptor, entry.name.c_str(), entry.isRegularFile};
        if (place.archive) {
            image.folderDescriptor = -1;
            image.nameInFolder = nullptr;
            image.archivedTime = entry.member->time;
            if (entry.isRegularFile) image.archivedBytes = place.archive->Bytes(*entry.member);
        }
        ProcessImage(image, place.shownFolder, ShownImageName(entry.name));
    }
    if (archiveFaults) {
        for (const std::string& fault : *archiveFaults) {
            events_.ArchiveUnreadable(folder, fault);
            Console::Shared().Message("volcat: cannot read the archive " + ShownOnConsole(place.hostPath) + ": " + fault);
        }
        if (!archiveFaults->empty()) runIncomplete_ = true;
    }
    events_.FolderEnds(folder);
}

void FolderScanner::ScanBelow(const FolderPlace& place, const std::vector<FolderEntry>& entries) {
    for (const FolderEntry& entry : entries) {
        if (OutputFailed()) return;
        // Images were listed before: only folders and archives lie below.
        if (entry.kind != EntryKind::kFolder && entry.kind != EntryKind::kArchive) continue;
        const std::string path = JoinPath(place.hostPath, entry.name);
        if (entry.kind == EntryKind::kArchive && !place.archive) {
            ScanHostArchive(place.descriptor, entry.name, path);
        } else if (entry.kind == EntryKind::kArchive) {
            const bool kept = entry.member->kind == ArchiveContents::Kind::kArchive;
            const StoredBytes bytes = kept ? place.archive->Bytes(*entry.member) : StoredBytes{};
            ScanArchive(kept ? &bytes : nullptr, path, place.archiveLevel + 1, entry.member->time,
                        entry.member->unreadable);
        } else if (entry.kind == EntryKind::kFolder && place.archive) {
            // An archive's folders are part of it: listed with or without -r.
            ScanArchiveFolder(*place.archive, *entry.member, path, place.archiveLevel, false, nullptr);
        } else if (entry.kind == EntryKind::kFolder && settings_.recursiveScan) {
            int enterError = 0;
            if (!ScanOneFolder(chain_.Innermost(), entry.name, path, enterError))
                ReportRefused("cannot enter", path, enterError);
        }
    }
}

void FolderScanner::ScanHostArchive(int folderDescriptor, const std::string& name, const std::string& hostPath) {
    // O_NONBLOCK: a FIFO of an archive's name must not block the open; it is no
    // regular file and is not read.
    const int descriptor = ::openat(folderDescriptor, name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat status {};
    std::string unreadable;
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0)
        unreadable = std::strerror(errno);
    else if (!S_ISREG(status.st_mode))
        unreadable = "not a regular file";
    const StoredBytes bytes = StoredBytes::InFile(descriptor, 0, status.st_size);
    ScanArchive(unreadable.empty() ? &bytes : nullptr, hostPath, 1, status.st_mtim, unreadable);
    if (descriptor >= 0) ::close(descriptor);
}

void FolderScanner::ScanArchive(const StoredBytes* bytes, const std::string& hostPath, int level,
                                const struct timespec& archiveTime, const std::string& unreadable) {
    const std::wstring shownFolder = DecodeHostPath(hostPath);
    events_.FolderBegins({hostPath, shownFolder});
    ShowProgress(shownFolder, false);
    ArchiveContents contents;
    std::vector<std::string> faults;
    if (bytes) {
        try {
            contents.Read(*bytes, NamePartOf(hostPath), level, archiveTime);
            faults = contents.DamagedMembers();
            if (contents.Fault()) faults.push_back(*contents.Fault());
        } catch (const std::exception&) {
            // Out of memory for a crafted archive's names: what was read is listed.
            faults.push_back("out of memory");
        }
        for (const std::string& leftOut : contents.LeftOutArchives())
            Console::Shared().Message("volcat: " + ShownOnConsole(JoinPath(hostPath, leftOut)) +
                                      ": left out: archives are catalogued " +
                                      std::to_string(ArchiveContents::kMostLevels) + " levels deep");
    } else {
        faults.push_back(unreadable);
    }
    ScanArchiveFolder(contents, contents.Root(), hostPath, level, true, &faults);
}

void FolderScanner::ScanArchiveFolder(const ArchiveContents& contents, const ArchiveContents::Node& folder,
                                      const std::string& hostPath, int level, bool begun,
                                      const std::vector<std::string>* faults) {
    const std::wstring shownFolder = DecodeHostPath(hostPath);
    if (!begun) {
        events_.FolderBegins({hostPath, shownFolder});
        ShowProgress(shownFolder, false);
    }
    std::vector<FolderEntry> entries;
    entries.reserve(folder.entries.size());
    for (const auto& [name, index] : folder.entries) {
        const ArchiveContents::Node& member = contents.At(index);
        EntryKind kind = EntryKind::kImage;
        if (member.kind == ArchiveContents::Kind::kFolder) kind = EntryKind::kFolder;
        if (member.kind == ArchiveContents::Kind::kArchive || member.kind == ArchiveContents::Kind::kUnreadableArchive)
            kind = EntryKind::kArchive;
        entries.push_back({name, kind, member.kind == ArchiveContents::Kind::kImage, &member});
    }
    const FolderPlace place{hostPath, shownFolder, -1, &contents, level};
    ListImages(place, entries, faults);
    ScanBelow(place, entries);
}

void FolderScanner::ProcessImage(const FoundImage& image, const std::wstring& shownFolder,
                                 const std::wstring& shownName) {
    // An image inside an archive is read from its bytes by the same path-based
    // opens; no host file answers for that path meanwhile.
    std::optional<ImageFile::StandIn> standIn;
    if (image.archivedBytes) standIn.emplace(image.hostPath, *image.archivedBytes);
    // A failure the host gave an image before was reported with it.
    ImageFile::TakeReadFailure();
    // A FIFO or device is never opened: reading it could block the scan for ever.
    Detection detection;
    if (image.archivedBytes)
        detection = DetectImageFile(image.hostPath);
    else if (image.regularFile)
        detection = DetectImageFile(image.hostPath, image.folderDescriptor, image.nameInFolder);
    ImageRef imageRef{image.hostPath, shownFolderWithSeparator_, shownName, image.folderDescriptor,
                      image.nameInFolder};
    imageRef.archivedTime = image.archivedTime;
    events_.ImageBegins(imageRef, detection);
    int refused = detection.hostError;
    // A name that leads to no file (a dangling link) is refused like a file that cannot be read.
    if (refused == 0 && !image.regularFile && !image.archivedBytes && image.nameInFolder)
        refused = LookupError(image.folderDescriptor, image.nameInFolder);
    if (refused != 0) ReportRefused("cannot read", image.hostPath, refused);
    if (detection.osType == OS_READ_ERROR) return;

    try {
        navigator_.ListImage(imageRef, detection);
    } catch (const std::exception&) {
        // Out of memory inside one image's catalogue: that image ends here, the run goes on.
        navigator_.ClearNavigator();
    }
    events_.ImageEnds(imageRef);
    // The host failed a read in the middle of the catalogue or a file's data: the
    // lines keep what the readers made of it, and the run is incomplete.
    if (const int error = ImageFile::TakeReadFailure(); error != 0) ReportRefused("cannot read", image.hostPath, error);
    ShowProgress(shownFolder, true);
}

void FolderScanner::ShowProgress(const std::wstring& shownFolder, bool countImage) {
    if (countImage) ++imagesProcessed_;
    Console::Shared().ShowProgress(imagesProcessed_, shownFolder);
}

}  // namespace volcat
