#include "app/FolderScanner.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <exception>
#include <memory>

#include "output/HostText.h"
#include "output/PrintfForms.h"
#include "listing/FormatDetector.h"

namespace volcat {

namespace {

constexpr std::array<std::string_view, 4> kImageExtensions = {".img", ".bkd", ".dsk", ".hdi"};
constexpr std::size_t kProgressWidth = 50;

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

std::string TrimTrailingSeparators(std::string folder) {
    const auto lastKept = folder.find_last_not_of('/');
    if (lastKept == std::string::npos) return folder.empty() ? folder : std::string("/");
    folder.erase(lastKept + 1);
    return folder;
}

FolderScanner::FolderScanner(const Settings& settings, OutputFile& listFile, OutputFile& textFile,
                             WalkEvents& events)
    : settings_(settings), listFile_(listFile), textFile_(textFile), events_(events), navigator_(events),
      progressOnConsole_(::isatty(STDOUT_FILENO) == 1) {}

void FolderScanner::ScanFolder(std::string folder) {
    folder = TrimTrailingSeparators(std::move(folder));
    struct stat status {};
    const bool exists = ::stat(folder.c_str(), &status) == 0;
    const auto identity = std::make_pair(status.st_dev, status.st_ino);
    if (exists && std::find(openFolders_.begin(), openFolders_.end(), identity) != openFolders_.end()) return;

    const std::wstring shownFolder = DecodeUtf8(folder);
    events_.FolderBegins({folder, shownFolder});

    if (!exists || !S_ISDIR(status.st_mode) || ::access(folder.c_str(), X_OK) != 0) {
        events_.FolderUnreachable({folder, shownFolder});
        return;
    }
    ShowProgress(shownFolder, false);

    openFolders_.push_back(identity);
    std::vector<std::string> subfolders;
    ListFolderEntries(folder, shownFolder, subfolders);
    if (settings_.recursiveScan)
        for (const std::string& subfolder : subfolders) {
            if (OutputFailed()) break;
            ScanFolder(subfolder);
        }
    openFolders_.pop_back();
}

void FolderScanner::ListFolderEntries(const std::string& folder, const std::wstring& shownFolder,
                                      std::vector<std::string>& subfolders) {
    // The folder stays open while its entries are looked at and its images read:
    // they are found through it.
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(folder.c_str()), ::closedir);
    if (!directory) {
        events_.FolderUnlisted({folder, shownFolder});
        return;
    }
    const int folderDescriptor = ::dirfd(directory.get());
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
            subfolders.push_back(JoinPath(folder, entry.name));
            continue;
        }
        const std::string extension = LowerCaseExtension(entry.name);
        if (!IsImageExtension(extension)) continue;
        const std::string base = entry.name.substr(0, entry.name.size() - extension.size());
        const std::wstring shownName = DecodeUtf8(base) + DecodeUtf8(extension);
        ProcessImage({JoinPath(folder, entry.name), folderDescriptor, entry.name.c_str(), entry.isRegularFile},
                     shownFolder, shownName);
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
    if (!progressOnConsole_) return;
    std::wstring shown = shownFolder.size() <= kProgressWidth
                             ? shownFolder
                             : L"..." + shownFolder.substr(shownFolder.size() - (kProgressWidth - 3));
    std::wstring line = L"Images processed: ";
    AppendDecimal(line, imagesProcessed_);
    line.append(L"; Dir: ");
    AppendPadded(line, shown, kProgressWidth);
    line.append(L"\r");
    std::fputs(EncodeUtf8(line).c_str(), stdout);
    std::fflush(stdout);
}

}  // namespace volcat
