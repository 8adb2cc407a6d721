#pragma once
// Lists a host folder: its image files in byte order of their names, each with a
// report block and its catalogue, then (with -r) its subfolders, depth first.

#include <sys/types.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "output/FolderChain.h"
#include "output/OutputFile.h"
#include "app/Settings.h"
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
    // A folder the scan must leave out (the folder extraction writes into).
    void SkipFolder(std::pair<dev_t, ino_t> identity) { scannedFolders_.insert(identity); }
    int ImagesProcessed() const { return imagesProcessed_; }
    // The run could not do all it was asked: the start folder could not be entered.
    bool RunIncomplete() const { return runIncomplete_; }
    // Stops the scan after an output file failed to take a write.
    bool OutputFailed() const { return listFile_.Failed() || textFile_.Failed(); }

private:
    // Scans one folder, named nameInParent in the folder parentDescriptor (the
    // current folder for the start folder), shown as hostPath. Answers false when
    // it could not be entered, with the system's reason in reason.
    bool ScanOneFolder(int parentDescriptor, const std::string& nameInParent, const std::string& hostPath,
                       std::string& reason);
    void ListFolderEntries(int folderDescriptor, const std::string& folder, const std::wstring& shownFolder,
                           std::vector<std::string>& subfolders);
    // An image file as the scan found it: its path, and its name in the folder the
    // scan holds open, through which it is opened.
    struct FoundImage {
        std::string hostPath;
        int folderDescriptor = -1;
        const char* nameInFolder = nullptr;
        bool regularFile = false;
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
// The folder part of a file's path: before its last "/", trimmed like a start
// folder; "." when there is none.
std::string FolderPartOf(const std::string& path);

// The extension from the last dot, ASCII letters lower-cased; empty without a dot.
std::string LowerCaseExtension(const std::string& name);
bool IsImageExtension(const std::string& lowerCaseExtension);
// folder + "/" + name, without doubling the root's separator.
std::string JoinPath(const std::string& folder, const std::string& name);
// Trailing separators go; a folder of separators only is the root.
std::string TrimTrailingSeparators(std::string folder);

}  // namespace volcat
