#pragma once
// The full list as JSON Lines (--json, Files.jsonl): one object per thing the walk
// finds, in walk order, for jq and scripts. Always UTF-8 with LF line ends,
// whatever the encoding of the other list.
//
// Every object has a "type": "folder", "image", "dir", "disk", "file" or "error".
// "folder" is the table's Image Path (with its trailing "/"), "format" its OSType;
// a file's numbers are the table's, as numbers. An image or disk that is walked
// has "usedBlocks", "freeBlocks" (null where its format does not say) and "files". With content hashes, a file also
// carries the SHA-256 of its data as extraction writes it without BK headers, and
// "short": true when that data ran short.

#include <memory>
#include <string>
#include <string_view>

#include "image/DataBudget.h"
#include "listing/WalkEvents.h"
#include "lists/Sha256.h"
#include "output/OutputFile.h"

namespace volcat {

class JsonLinesWriter : public WalkEvents {
public:
    JsonLinesWriter(OutputFile& file, bool contentHashes);

    void FolderBegins(const FolderRef& folder) override;
    void FolderUnreachable(const FolderRef& folder) override;
    void FolderUnlisted(const FolderRef& folder) override;
    void ImageBegins(const ImageRef& image, const Detection& detection) override;
    void ImageEnds(const ImageRef& image) override;
    void DirectoryBegins(const DirectoryRef& directory) override;
    void FileFound(const FileRef& file) override;
    void LogicalDiskFound(const LogicalDiskRef& disk) override;
    void WalkOverflowed(const ImageRef& image) override;
    void ArchiveUnreadable(const FolderRef& archive, std::string_view reason) override;

    // An "error" object: the message without its arguments, the folder (a shown
    // folder, with or without its trailing "/") and the image it concerns, and the
    // system's or the library's reason; an empty one is left out.
    void WriteError(std::wstring_view message, std::wstring_view folder = {}, std::wstring_view image = {},
                    std::wstring_view reason = {});

private:
    // Starts line_ with the object's type.
    void BeginObject(std::string_view type);
    // Ends line_ and writes it.
    void EndObject();
    void AddText(std::string_view key, std::wstring_view text);
    void AddNumber(std::string_view key, std::int64_t number);
    void AddBool(std::string_view key, bool flag);
    // "folder" and "image" of the image being listed.
    void AddImage(const ImageRef& image);
    // "sha256" of the file's data, and "short" when it ran short.
    void AddContentHash(const FileRef& file);
    // An image or disk object that is walked waits for its root, where its reader
    // gives "usedBlocks", "freeBlocks" and "files"; one that is not goes out as it is.
    void HoldUntilRoot(bool walked);
    void WritePending(const DiskUsage* usage = nullptr);

    OutputFile& file_;
    std::string line_;
    std::string pendingObject_;
    // What every file object of a directory starts with, up to its "name".
    std::string fileStart_;
    std::unique_ptr<Sha256> hash_;
    ImageDataBudget budget_;
};

}  // namespace volcat
