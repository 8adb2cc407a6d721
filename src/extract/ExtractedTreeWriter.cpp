/*
 * Passes walk events on to an Extractor. An image start becomes BeginImage, with the image's
 * folder below the start folder and its time and length. Each directory line becomes
 * EnterDirectory with its depth. Each file becomes ExtractFile with its length, catalogue date and
 * data source, plus a bin header and a text encoding when the Extractor asks for them. BinHeaderOf
 * is also used by FileContentWriter.
 */
#include "extract/ExtractedTreeWriter.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "extract/FileContentWriter.h"

namespace volcat {

std::string FolderBelowStart(std::string_view startFolder, std::string_view imagePath) {
    const auto slash = imagePath.rfind('/');
    // Example: start "scans" and image "scans/a/b/disk.img" give folder "scans/a/b", then below
    // "/a/b", then "a/b"; a path with no slash has folder "".
    const std::string_view folder = imagePath.substr(0, slash == std::string_view::npos ? 0 : slash);
    // Only the lengths are compared: a folder no longer than the start folder counts as the start
    // folder itself.
    if (folder.size() <= startFolder.size()) return {};
    std::string_view below = folder.substr(startFolder.size());
    while (below.starts_with('/')) below.remove_prefix(1);
    return std::string(below);
}

void ExtractedTreeWriter::ImageBegins(const ImageRef& image, const Detection& detection) {
    // An image that could not be read begins no extraction.
    if (detection.osType == OS_READ_ERROR) return;
    // The image's own time, following a link: the same archive always extracts the same tree.
    struct stat status {};
    if (image.archivedTime) {
        status.st_mtim = *image.archivedTime;
        // For an archived image, the length comes from detection rather than the host file;
        // BeginImage uses it for the image's data budget.
        status.st_size = detection.imageLength;
    } else if (image.folderDescriptor >= 0)
        ::fstatat(image.folderDescriptor, image.nameInFolder, &status, 0);
    else
        ::stat(std::string(image.hostPath).c_str(), &status);
    extractor_.BeginImage(FolderBelowStart(startFolder_, image.hostPath), image.name, status);
}

void ExtractedTreeWriter::ImageEnds(const ImageRef&) { extractor_.EndImage(); }

void ExtractedTreeWriter::DirectoryBegins(const DirectoryRef& directory) {
    extractor_.EnterDirectory(directory.depth, directory.entryName);
}

void ExtractedTreeWriter::FileFound(const FileRef& file) {
    const CatalogItem& item = file.item;
    CFlpImage& reader = file.directory.disk.reader;
    const auto binHeader = extractor_.BinHeaders() ? BinHeaderOf(file) : std::nullopt;
    const auto text = extractor_.TextsAsUtf8() ? std::optional(TextEncodingOf(file.directory.disk.osType)) : std::nullopt;
    extractor_.ExtractFile(item.name, DataLength(item), binHeader, reader.GetFileDate(item), DataOfFile(reader, item), text);
}

std::optional<std::array<std::uint8_t, 4>> BinHeaderOf(const FileRef& file) {
    // RT-11 files have no load address.
    if (file.directory.disk.osType == OS_RT11) return std::nullopt;
    // Only the low 16 bits of each word are kept, little-endian: address 0x0200 and length 0x1234
    // give bytes 00 02 34 12.
    const auto address = static_cast<std::uint16_t>(file.item.loadAddress);
    const auto length = static_cast<std::uint16_t>(file.item.length);
    return std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(address >> 8),
                                       static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8)};
}

}  // namespace volcat
