/*
 * Builds each JSON object in line_: BeginObject opens it, the Add helpers append fields, and
 * EndObject appends "}\n" and writes it. Image and disk objects that will be walked are held in
 * pendingObject_ until the walk enters their root, where the reader's usage is appended. Every
 * event that follows them writes any held object first, so the objects keep walk order. File
 * objects start from fileStart_, prepared once per directory. With content hashes, each file's
 * data is read through budget_ and digested by hash_.
 */
#include "lists/JsonLinesWriter.h"

#include <algorithm>

#include "output/HostText.h"
#include "output/JsonText.h"
#include "readers/CFlpCsidos3.h"

namespace volcat {

namespace {
constexpr std::wstring_view kUnreachableFolder = L"Unable to enter the dir";
constexpr std::wstring_view kUnlistedFolder = L"Nothing at all in current directory!";
constexpr std::wstring_view kOverflow = L"Recursion overflow!";
constexpr std::wstring_view kUnreadableArchive = L"Unable to read the archive";
constexpr std::wstring_view kImageReadError = L"read error";
constexpr std::wstring_view kLogicalDiskIoError = L"io error";

// The image's name in its folder, decoded as every host name is.
std::wstring HostNameOf(const ImageRef& image) {
    // Takes nameInFolder when it is set; otherwise the part of hostPath after its last '/':
    // "a/b/disk.img" gives "disk.img", and a path with no slash is used whole.
    if (image.nameInFolder != nullptr) return DecodeHostName(image.nameInFolder);
    const auto slash = image.hostPath.rfind('/');
    return DecodeHostName(slash == std::string_view::npos ? image.hostPath : image.hostPath.substr(slash + 1));
}
}  // namespace

JsonLinesWriter::JsonLinesWriter(OutputFile& file, bool contentHashes)
    : file_(file), hash_(contentHashes ? std::make_unique<Sha256>() : nullptr) {}

void JsonLinesWriter::BeginObject(std::string_view type) {
    // assign resets line_, dropping whatever the previous object left; the object stays open,
    // without its closing brace, until EndObject.
    line_.assign("{\"type\":\"");
    line_ += type;
    line_ += '"';
}

void JsonLinesWriter::EndObject() {
    line_ += "}\n";
    file_.WriteEncoded(line_);
}

void JsonLinesWriter::AddText(std::string_view key, std::wstring_view text) { AppendJsonText(line_, key, text); }

void JsonLinesWriter::AddNumber(std::string_view key, std::int64_t number) { AppendJsonNumber(line_, key, number); }

void JsonLinesWriter::AddBool(std::string_view key, bool flag) { AppendJsonBool(line_, key, flag); }

void JsonLinesWriter::AddImage(const ImageRef& image) {
    AddText("folder", image.folder);
    AddText("image", image.name);
}

void JsonLinesWriter::WriteError(std::wstring_view message, std::wstring_view folder, std::wstring_view image,
                                 std::wstring_view reason) {
    BeginObject("error");
    AddText("message", message);
    if (!folder.empty()) AddText("folder", ShownFolderWithSeparator(folder));
    if (!image.empty()) AddText("image", image);
    if (!reason.empty()) AddText("reason", reason);
    EndObject();
}

void JsonLinesWriter::FolderBegins(const FolderRef& folder) {
    BeginObject("folder");
    AddText("path", folder.shownFolder);
    EndObject();
}

void JsonLinesWriter::FolderUnreachable(const FolderRef& folder) { WriteError(kUnreachableFolder, folder.shownFolder); }

void JsonLinesWriter::FolderUnlisted(const FolderRef& folder) { WriteError(kUnlistedFolder, folder.shownFolder); }

void JsonLinesWriter::WalkOverflowed(const ImageRef& image) {
    // A held image or disk object goes out first, without counts, so it comes before the error
    // that concerns it.
    WritePending();
    WriteError(kOverflow, image.folder, image.name);
}

// An object whose root the walk never entered is written here, bare.
void JsonLinesWriter::ImageEnds(const ImageRef&) { WritePending(); }

void JsonLinesWriter::HoldUntilRoot(bool walked) {
    if (!walked) {
        EndObject();
        return;
    }
    // The still-open object is copied, because line_ is reused by the next object; being open, it
    // can still take the usage fields before EndObject closes it.
    pendingObject_ = line_;
}

void JsonLinesWriter::WritePending(const DiskUsage* usage) {
    // Empty means nothing is held, so repeated calls write nothing.
    if (pendingObject_.empty()) return;
    // The swap moves the held text into line_, and the clear empties what the swap left behind, so
    // the object is written exactly once.
    line_.swap(pendingObject_);
    pendingObject_.clear();
    if (usage) {
        AppendJsonCount(line_, "usedBlocks", usage->usedBlocks);
        AppendJsonCount(line_, "freeBlocks", usage->freeBlocks);
        AddNumber("files", usage->files);
    }
    EndObject();
}

void JsonLinesWriter::ArchiveUnreadable(const FolderRef& archive, std::string_view reason) {
    WriteError(kUnreadableArchive, archive.shownFolder, {}, DecodeHostName(reason));
}

void JsonLinesWriter::ImageBegins(const ImageRef& image, const Detection& detection) {
    BeginObject("image");
    AddImage(image);
    AddText("hostName", HostNameOf(image));
    if (detection.osType == OS_READ_ERROR) {
        AddText("error", kImageReadError);
    } else {
        AddNumber("size", detection.imageLength);
        AddText("format", OsTypeName(detection.osType));
        AddBool("bootable", detection.bootFlag);
        // Only when hashing: the data budget starts from the image's length, with a negative
        // length taken as 0.
        if (hash_) budget_.BeginImage(static_cast<std::uint64_t>(std::max<std::int64_t>(detection.imageLength, 0)));
    }
    // Walked means neither a read error nor an unknown format; an unreadable or unknown image goes
    // out at once.
    HoldUntilRoot(detection.osType != OS_READ_ERROR && detection.osType != OS_UNKNOWN);
}

// The fields up to "path" are the same for every file of the directory: put
// together once.
void JsonLinesWriter::DirectoryBegins(const DirectoryRef& directory) {
    // At a disk root with a held object, the reader's usage is measured and attached. Any other
    // directory reaches the next line with the object still held, and it goes out bare.
    if (directory.diskRoot && !pendingObject_.empty()) {
        const DiskUsage usage = directory.disk.reader.MeasureUsage();
        WritePending(&usage);
    }
    WritePending();
    BeginObject("dir");
    AddImage(directory.image);
    AddText("path", directory.pathInImage);
    EndObject();

    BeginObject("file");
    AddImage(directory.image);
    AddText("format", directory.disk.osName);
    AddBool("bootable", directory.disk.bootFlag);
    AddBool("logicalDisk", directory.disk.inLogicalDisk);
    AddText("path", directory.pathInImage);
    // Keeps the open "file" object through "path". FileFound restarts line_ from this prefix for
    // each file, so this copy of line_ is never written itself.
    fileStart_ = line_;
}

void JsonLinesWriter::FileFound(const FileRef& file) {
    const CatalogItem& item = file.item;
    line_ = fileStart_;
    AddText("name", item.name);
    AddNumber("blocks", item.blockCount);
    // As the table reads them: unsigned 32 bits.
    AddNumber("address", static_cast<std::uint32_t>(item.loadAddress));
    // Same rule as the address: a value whose 32-bit pattern is all ones reads 4294967295, not -1.
    AddNumber("size", static_cast<std::uint32_t>(item.length));
    AddNumber("startBlock", static_cast<std::uint32_t>(item.startBlock));
    AddBool("protected", (item.attributes & ATTR_PROTECTED) != 0);
    // The memory pages of a CSIDOS3 file as its panel shows them; code 0, what SAVE
    // writes without pages, the panel shows as "1-1".
    if (file.directory.disk.osType == OS_CSIDOS3) {
        const std::string pages = Csidos3Pages(static_cast<std::uint8_t>(item.timestamp));
        AddText("pages", std::wstring(pages.begin(), pages.end()));
    }
    // A date is added only when the reader gives one; other files leave the key out.
    if (const std::optional<FileDate> date = file.directory.disk.reader.GetFileDate(item)) {
        const std::string day = FormatDate(*date);
        AddText("date", std::wstring(day.begin(), day.end()));
    }
    if (hash_) AddContentHash(file);
    EndObject();
}

void JsonLinesWriter::AddContentHash(const FileRef& file) {
    const CatalogItem& item = file.item;
    CFlpImage& reader = file.directory.disk.reader;
    // Resets the digest, so each file's hash covers only its own data and not the previous file's.
    hash_->Begin();
    // Reads DataLength bytes of the file through the budget; each chunk handed to the callback is
    // fed into the digest, and the callback returns true every time.
    const FileDataResult outcome = budget_.Read(DataLength(item), DataOfFile(reader, item), [&](ByteSpan bytes) {
        hash_->Update(bytes);
        return true;
    });
    // The digest is written even when the data ran short; it then covers only what was read, and
    // "short" marks it.
    line_ += ",\"sha256\":\"";
    line_ += hash_->FinishHex();
    line_ += '"';
    if (!outcome.Complete()) AddBool("short", true);
}

void JsonLinesWriter::LogicalDiskFound(const LogicalDiskRef& disk) {
    WritePending();
    BeginObject("disk");
    AddImage(disk.image);
    AddText("path", disk.pathInImage);
    AddNumber("size", disk.declaredSize);
    if (disk.detectedType == OS_READ_ERROR)
        AddText("error", kLogicalDiskIoError);
    else
        AddText("format", OsTypeName(disk.detectedType));
    // The same rule as for images: a disk that cannot be read or has an unknown format is written
    // at once, and any other waits for its root.
    HoldUntilRoot(disk.detectedType != OS_READ_ERROR && disk.detectedType != OS_UNKNOWN);
}

}  // namespace volcat
