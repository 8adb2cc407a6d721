#pragma once
// Writes the files of the catalogued images into a host folder (--extract DIR):
// DIR / folder of the image relative to the start folder / the image's shown
// name / its path in the image / the file's name. Every "[+]" line of the list
// has its folder; every file line its file.
//
// Nothing is written outside DIR and nothing there is replaced: folders and
// files are made relative to open descriptors, no link is followed, a file is
// written under a temporary name and linked into place only when complete and
// only if its name is still free. What cannot be written whole is reported on
// standard error and makes the run exit with 3; a file the host could not take
// whole is never linked. A full disk, or a DIR that takes nothing, stops the
// extraction with one message.

#include <sys/stat.h>

#include <cstdint>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "extract/ExtractNames.h"
#include "image/BkTextDecoder.h"
#include "image/DataBudget.h"
#include "image/FileData.h"
#include "output/FolderChain.h"

namespace volcat {

class Extractor {
public:
    // Makes DIR when it is missing (its parents must exist) and opens it; nothing,
    // with the system's reason, when it cannot be made or is not a folder.
    static std::unique_ptr<Extractor> Open(const std::string& folder, bool binHeaders, std::string& reason);
    // folder is DIR as given, for the message when it takes nothing.
    Extractor(int top, std::string folder, bool binHeaders);
    ~Extractor();
    Extractor(const Extractor&) = delete;
    Extractor& operator=(const Extractor&) = delete;
    // DIR's device and inode, so that the scan leaves it out.
    std::pair<dev_t, ino_t> Identity() const { return identity_; }

    // An image file: relativeFolder is its folder below the start folder (host
    // bytes, "" for the start folder itself); imageStatus gives its length and time.
    void BeginImage(std::string_view relativeFolder, std::wstring_view shownName, const struct stat& imageStatus);
    // A "[+]" line: depth 1 is the image's root, deeper ones lie in the folder of
    // depth - 1 under the item's own name.
    void EnterDirectory(int depth, std::wstring_view name);
    // A file line of the directory last entered. binHeader holds the load address
    // and the length words, or nothing for a file that gets no header. With text
    // (--koi), a file that is a text is written as UTF-8 with LF line ends, the
    // bytes --show prints, and no header; one that is not is written as it is and
    // named on standard error.
    void ExtractFile(std::wstring_view name, std::uint32_t length, std::optional<std::array<std::uint8_t, 4>> binHeader,
                     std::optional<FileDate> day, const FileDataSource& data,
                     std::optional<BkTextEncoding> text = std::nullopt);
    // Sets the times of the folders made for the image, now that all is written.
    void EndImage();

    bool BinHeaders() const { return binHeaders_; }
    // --koi: texts are given back in UTF-8.
    void WriteTextsAsUtf8() { textsAsUtf8_ = true; }
    bool TextsAsUtf8() const { return textsAsUtf8_; }
    // Some file was skipped or written short, or the extraction stopped.
    bool Incomplete() const { return incomplete_; }

private:
    // A folder the run makes (or finds) in DIR. A folder that cannot be made
    // keeps the reason, and everything below it is skipped with it.
    struct MadeFolder {
        std::string name;
        std::string pathFromTop;
        int descriptor = -1;
        bool madeNow = false;
        std::string blockedReason;
        NameClaims claims;
    };
    struct HostLevel {
        std::string hostName;
        MadeFolder folder;
    };
    MadeFolder MakeFolder(int parentDescriptor, NameClaims& parentClaims, const std::string& parentPath,
                          const std::string& parentBlock, std::string_view name);
    // The folders between DIR and the image's own folder, as the host has them.
    void ReachImageFolder();
    void CloseImageFolders(std::size_t keep);
    void Report(const std::string& path, const std::string& what);
    // The host refused to write path: named with the reason, and the end of the
    // extraction when it was for want of room.
    void Refused(const std::string& path, int error);
    // Stops the extraction when error says the disk is full, or, for an entry
    // made in DIR itself, that DIR takes nothing.
    void StopOn(int error, bool inDir);

    int top_ = -1;
    std::string folder_;
    // The disk is full or DIR takes nothing: every later call does nothing.
    bool stopped_ = false;
    std::pair<dev_t, ino_t> identity_{};
    bool binHeaders_ = false;
    bool textsAsUtf8_ = false;
    bool incomplete_ = false;
    NameClaims topClaims_;
    FolderChain hostChain_;
    std::vector<HostLevel> hostLevels_;
    // The image being extracted.
    std::vector<std::string> imageFolderNames_;
    std::wstring imageShownName_;
    struct timespec imageTime_ {};
    ImageDataBudget budget_;
    // The image's own folder and the folders below it, by depth - 1.
    std::vector<MadeFolder> imageFolders_;
    int temporaryCount_ = 0;
};

}  // namespace volcat
