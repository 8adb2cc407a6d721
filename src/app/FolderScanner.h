#pragma once
// Lists a host folder: its image files in byte order of their names, each with a
// report block and its catalogue, then (with -r) its subfolders, depth first.

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "output/OutputFile.h"
#include "app/Settings.h"
#include "listing/ImageNavigator.h"
#include "listing/WalkEvents.h"

namespace volcat {

class FolderScanner {
public:
    // What the scan and the walk find goes to events; the files are watched for failures.
    FolderScanner(const Settings& settings, OutputFile& listFile, OutputFile& textFile, WalkEvents& events);

    void ScanFolder(std::string folder);
    int ImagesProcessed() const { return imagesProcessed_; }
    // Stops the scan after an output file failed to take a write.
    bool OutputFailed() const { return listFile_.Failed() || textFile_.Failed(); }

private:
    void ListFolderEntries(const std::string& folder, const std::wstring& shownFolder,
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
    bool progressOnConsole_ = false;
    // Folders whose listing is still in progress, by device and inode: a link
    // back to one of them would start a cycle.
    std::vector<std::pair<dev_t, ino_t>> openFolders_;
    // The folder whose images are being listed, as the catalogue shows it.
    std::wstring shownFolderWithSeparator_;
};

// The extension from the last dot, ASCII letters lower-cased; empty without a dot.
std::string LowerCaseExtension(const std::string& name);
bool IsImageExtension(const std::string& lowerCaseExtension);
// folder + "/" + name, without doubling the root's separator.
std::string JoinPath(const std::string& folder, const std::string& name);
// Trailing separators go; a folder of separators only is the root.
std::string TrimTrailingSeparators(std::string folder);

}  // namespace volcat
