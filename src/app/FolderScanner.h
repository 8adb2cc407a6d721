#pragma once
// Lists a host folder: its image files in byte order of their names, each with a
// report block and its catalogue, then (with -r) its subfolders, depth first.
// With --archives an archive is listed as a subfolder of its members, in its
// place among the subfolders, also without -r.

#include <dirent.h>
#include <sys/types.h>

#include <ctime>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/ArchiveContents.h"
#include "image/StoredBytes.h"
#include "output/FolderChain.h"
#include "output/OutputFile.h"
#include "app/Settings.h"
#include "listing/ImageNames.h"
#include "listing/ImageNavigator.h"
#include "listing/WalkEvents.h"

namespace volcat {

class FolderScanner {
public:
    // What the scan and the walk find goes to events; the files are watched for failures.
    FolderScanner(const Settings& settings, OutputFile& listFile, OutputFile& textFile, WalkEvents& events);

    // Lists the start folder, and with -r the tree below it.
    void ScanFolder(std::string folder);
    // Lists one image file alone, as a scan of a folder that holds only it would:
    // the folder line shows the folder part of its path.
    void ScanImageFile(const std::string& path);
    // Lists one archive alone, as a scan of a folder that holds only it would.
    void ScanArchiveFile(const std::string& path);
    // A folder the scan must leave out (the folder extraction writes into).
    void SkipFolder(std::pair<dev_t, ino_t> identity) { scannedFolders_.insert(identity); }
    int ImagesProcessed() const { return imagesProcessed_; }
    // A smaller item budget per image, for a harness that must run fast (the fuzzers).
    void SetItemBudget(std::int64_t budget) { navigator_.SetItemBudget(budget); }
    // The run could not do all it was asked: the host refused a folder, an image or an
    // archive, or an archive could not be read whole.
    bool RunIncomplete() const { return runIncomplete_; }
    // Stops the scan after an output file failed to take a write.
    bool OutputFailed() const { return listFile_.Failed() || textFile_.Failed(); }
    // A test's stand-in for readdir, to make the host fail in the middle of a
    // folder; readdir itself outside the tests.
    using EntryReader = dirent* (*)(DIR*);
    static void SetEntryReader(EntryReader reader);

private:
    void ScanFileOperand(const std::string& path, bool isArchive);
    // An entry of a folder, on the host or in an archive, as the listing takes it.
    enum class EntryKind { kFolder, kArchive, kImage, kOther };
    struct FolderEntry {
        std::string name;
        EntryKind kind = EntryKind::kOther;
        bool isRegularFile = false;
        // The member, in an archive.
        const ArchiveContents::Node* member = nullptr;
    };
    // Where a folder's entries are found: a host folder held open, or a folder
    // of an archive's members.
    struct FolderPlace {
        const std::string& hostPath;
        const std::wstring& shownFolder;
        int descriptor = -1;
        const ArchiveContents* archive = nullptr;
        int archiveLevel = 0;
    };

    // Scans one folder, named nameInParent in the folder parentDescriptor (the
    // current folder for the start folder), shown as hostPath. Answers false when
    // it could not be entered, with the system's errno in enterError.
    bool ScanOneFolder(int parentDescriptor, const std::string& nameInParent, const std::string& hostPath,
                       int& enterError);
    // The entries of a host folder in byte order of their names; the errno when
    // they cannot be listed, else 0.
    int ReadFolderEntries(int folderDescriptor, std::vector<FolderEntry>& entries) const;
    // What the host refused keeps its line in the lists; it is also named on the
    // console with the reason, and the run exits 3.
    void ReportRefused(std::string_view what, const std::string& hostPath, int error);
    EntryKind KindOfHostEntry(const std::string& name, bool isFolder) const;
    // The folder's images, then its end. The same for a host folder and an archive's.
    void ListImages(const FolderPlace& place, const std::vector<FolderEntry>& entries,
                    const std::vector<std::string>* archiveFaults = nullptr);
    // The folders and archives of a folder after its end, each whole before the next.
    void ScanBelow(const FolderPlace& place, const std::vector<FolderEntry>& entries);
    // An archive, as a folder of its members; opened from its bytes, or unreadable
    // for the reason given.
    void ScanArchive(const StoredBytes* bytes, const std::string& hostPath, int level,
                     const struct timespec& archiveTime, const std::string& unreadable);
    // A host file that should be an archive.
    void ScanHostArchive(int folderDescriptor, const std::string& name, const std::string& hostPath);
    void ScanArchiveFolder(const ArchiveContents& contents, const ArchiveContents::Node& folder,
                           const std::string& hostPath, int level, bool begun,
                           const std::vector<std::string>* faults);
    // An image file as the scan found it: its path, and its name in the folder the
    // scan holds open, through which it is opened; or its bytes in an archive.
    struct FoundImage {
        std::string hostPath;
        int folderDescriptor = -1;
        const char* nameInFolder = nullptr;
        bool regularFile = false;
        std::optional<StoredBytes> archivedBytes = std::nullopt;
        std::optional<struct timespec> archivedTime = std::nullopt;
    };
    void ProcessImage(const FoundImage& image, const std::wstring& shownFolder, const std::wstring& shownName);
    void ShowProgress(const std::wstring& shownFolder, bool countImage);

    const Settings& settings_;
    OutputFile& listFile_;
    OutputFile& textFile_;
    WalkEvents& events_;
    ImageNavigator navigator_;
    int imagesProcessed_ = 0;
    bool runIncomplete_ = false;
    // Every folder scanned in this run, by device and inode: whatever links lead to
    // a folder, it is scanned once, so that cycles end and a fan-out of links
    // stays linear.
    std::set<std::pair<dev_t, ino_t>> scannedFolders_;
    FolderChain chain_{FolderChain::kFollowLinks};
    // The folder whose images are being listed, as the catalogue shows it.
    std::wstring shownFolderWithSeparator_;
};

// A name that stat, following links, finds to be a regular file with an image extension.
bool IsImageFile(const std::string& path);
// The same for a regular file with an archive's name.
bool IsArchiveFile(const std::string& path);
// The folder part of a file's path: before its last "/", trimmed like a start
// folder; "." when there is none.
std::string FolderPartOf(const std::string& path);
// Why the host refuses the start: a folder that cannot be entered or listed, or a
// file operand that cannot be opened or read. The whole message; none when it can.
std::optional<std::string> RefusedStartOperand(const std::string& path, bool isFile);
// The name of a file's path: after its last "/".
std::string NamePartOf(const std::string& path);

// folder + "/" + name, without doubling the root's separator.
std::string JoinPath(const std::string& folder, const std::string& name);
// Trailing separators go; a folder of separators only is the root.
std::string TrimTrailingSeparators(std::string folder);

}  // namespace volcat
