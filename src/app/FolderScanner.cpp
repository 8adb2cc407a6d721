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
#include "listing/FormatDetector.h"

namespace volcat {

namespace {

constexpr std::array<std::string_view, 4> kImageExtensions = {".img", ".bkd", ".dsk", ".hdi"};

struct FolderEntry {
    std::string name;
    bool isFolder = false;
    bool isRegularFile = false;
};

// Links are followed: a link to a folder is a folder. A dangling link is a file
// that cannot be read. The entry is looked up by its name in the open folder.
FolderEntry Classify(int folderDescriptor, const dirent& entry) {
    FolderEntry result{entry.d_name};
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

// An image is shown with its extension in lower case (GAME.DSK as GAME.dsk).
std::wstring ShownImageName(const std::string& name) {
    const std::string extension = LowerCaseExtension(name);
    return DecodeHostName(name.substr(0, name.size() - extension.size()) + extension);
}

}  // namespace

std::string LowerCaseExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string extension = name.substr(dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

bool IsImageExtension(const std::string& lowerCaseExtension) {
    return std::find(kImageExtensions.begin(), kImageExtensions.end(), lowerCaseExtension) != kImageExtensions.end();
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

bool IsImageFile(const std::string& path) {
    struct stat status {};
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && IsImageExtension(LowerCaseExtension(name));
}

std::string FolderPartOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : TrimTrailingSeparators(path.substr(0, slash + 1));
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
    std::string reason;
    if (!ScanOneFolder(AT_FDCWD, folder, folder, reason)) {
        Console::Shared().Message("volcat: cannot enter " + ShownOnConsole(folder) + ": " + reason);
        runIncomplete_ = true;
    }
}

void FolderScanner::ScanImageFile(const std::string& path) {
    const std::string folder = FolderPartOf(path);
    const std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    const std::wstring shownFolder = DecodeHostPath(folder);
    events_.FolderBegins({folder, shownFolder});
    ShowProgress(shownFolder, false);
    // The image is opened by its name in its folder, which needs only to be searched.
    const int descriptor = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    shownFolderWithSeparator_ = shownFolder.ends_with(L'/') ? shownFolder : shownFolder + L"/";
    ProcessImage({JoinPath(folder, name), descriptor, name.c_str(), descriptor >= 0}, shownFolder, ShownImageName(name));
    if (descriptor >= 0) ::close(descriptor);
    events_.FolderEnds({folder, shownFolder});
}

bool FolderScanner::ScanOneFolder(int parentDescriptor, const std::string& nameInParent, const std::string& folder,
                                  std::string& reason) {
    struct stat status {};
    int enterError = 0;
    if (::fstatat(parentDescriptor, nameInParent.c_str(), &status, 0) != 0)
        enterError = errno;
    else if (!S_ISDIR(status.st_mode))
        enterError = ENOTDIR;
    const auto identity = std::make_pair(status.st_dev, status.st_ino);
    if (enterError == 0 && scannedFolders_.contains(identity)) return true;

    const std::wstring shownFolder = DecodeHostPath(folder);
    events_.FolderBegins({folder, shownFolder});

    if (enterError == 0 && ::faccessat(parentDescriptor, nameInParent.c_str(), X_OK, 0) != 0) enterError = errno;
    if (enterError != 0) {
        reason = std::strerror(enterError);
        events_.FolderUnreachable({folder, shownFolder});
        return false;
    }
    ShowProgress(shownFolder, false);
    scannedFolders_.insert(identity);

    // The folder stays open while its entries are looked at and its images read:
    // they are found through it.
    const int descriptor = ::openat(parentDescriptor, nameInParent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) {
        events_.FolderUnlisted({folder, shownFolder});
        return true;
    }
    chain_.Push(nameInParent, descriptor);
    std::vector<std::string> subfolders;
    ListFolderEntries(descriptor, folder, shownFolder, subfolders);
    if (settings_.recursiveScan)
        for (const std::string& subfolder : subfolders) {
            if (OutputFailed()) break;
            std::string ignored;
            ScanOneFolder(chain_.Innermost(), subfolder, JoinPath(folder, subfolder), ignored);
        }
    chain_.Pop();
    return true;
}

void FolderScanner::ListFolderEntries(int folderDescriptor, const std::string& folder,
                                      const std::wstring& shownFolder, std::vector<std::string>& subfolders) {
    // The entries are read through a descriptor of their own: the folder's stays
    // open for its images and subfolders.
    const int listingDescriptor = ::fcntl(folderDescriptor, F_DUPFD_CLOEXEC, 0);
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(
        listingDescriptor >= 0 ? ::fdopendir(listingDescriptor) : nullptr, ::closedir);
    if (!directory) {
        if (listingDescriptor >= 0) ::close(listingDescriptor);
        events_.FolderUnlisted({folder, shownFolder});
        return;
    }
    std::vector<FolderEntry> entries;
    while (const dirent* entry = ::readdir(directory.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        entries.push_back(Classify(folderDescriptor, *entry));
    }
    // Byte order of the raw names, so that the same archive always lists the same way.
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });

    shownFolderWithSeparator_ = shownFolder.ends_with(L'/') ? shownFolder : shownFolder + L"/";
    for (const FolderEntry& entry : entries) {
        if (OutputFailed()) return;
        if (entry.isFolder) {
            subfolders.push_back(entry.name);
            continue;
        }
        if (!IsImageExtension(LowerCaseExtension(entry.name))) continue;
        ProcessImage({JoinPath(folder, entry.name), folderDescriptor, entry.name.c_str(), entry.isRegularFile},
                     shownFolder, ShownImageName(entry.name));
    }
    events_.FolderEnds({folder, shownFolder});
}

void FolderScanner::ProcessImage(const FoundImage& image, const std::wstring& shownFolder,
                                 const std::wstring& shownName) {
    // A FIFO or device is never opened: reading it could block the scan for ever.
    const Detection detection = image.regularFile
                                    ? DetectImageFile(image.hostPath, image.folderDescriptor, image.nameInFolder)
                                    : Detection{};
    const ImageRef imageRef{image.hostPath, shownFolderWithSeparator_, shownName, image.folderDescriptor,
                            image.nameInFolder};
    events_.ImageBegins(imageRef, detection);
    if (detection.osType == OS_READ_ERROR) return;

    try {
        navigator_.ListImage(imageRef, detection);
    } catch (const std::exception&) {
        // Out of memory inside one image's catalogue: that image ends here, the run goes on.
        navigator_.ClearNavigator();
    }
    events_.ImageEnds(imageRef);
    ShowProgress(shownFolder, true);
}

void FolderScanner::ShowProgress(const std::wstring& shownFolder, bool countImage) {
    if (countImage) ++imagesProcessed_;
    Console::Shared().ShowProgress(imagesProcessed_, shownFolder);
}

}  // namespace volcat
