/*
 * Writes the lines that every catalogue file shares, and the outline of folders, separators and
 * directory headings that the full list and the short list share. Each form is split at compile
 * time, and its template count matches its number of conversions. WriteLine fills a form through
 * the wide line buffer. The directory lines go through PutTextLine straight into the file's
 * buffer.
 */
#include "lists/CatalogueFile.h"

#include "output/HostText.h"

namespace volcat {

namespace {
constexpr auto kUnreachableFolderLine = SplitForm<1>("Unable to enter the dir %s\n");
constexpr auto kUnlistedFolderLine = SplitForm<0>("Nothing at all in current directory!\n");
constexpr auto kUnreadableArchiveLine = SplitForm<2>("Unable to read the archive %s: %s\n");
constexpr auto kReadErrorLine = SplitForm<1>("%s = Read Error!\n");
// The image is not named in this line, so it goes out as written wherever the walk was cut short.
constexpr auto kOverflowLine = SplitForm<0>("Recursion overflow!\n");

constexpr auto kFolderLine = SplitForm<1>("%s\n");
constexpr auto kFolderEndLines = SplitForm<0>("\n\n");
constexpr auto kSeparatorLine =
    SplitForm<0>("-------------------------------------------------------------------------\n");
constexpr auto kDirectoryLine = SplitForm<2>("[+]%s%s\n");
constexpr auto kDirectoryEndLine = SplitForm<0>("\n");
}  // namespace

void CatalogueFile::FolderUnreachable(const FolderRef& folder) { WriteLine(kUnreachableFolderLine, folder.shownFolder); }

void CatalogueFile::FolderUnlisted(const FolderRef&) { WriteLine(kUnlistedFolderLine); }

void CatalogueFile::ArchiveUnreadable(const FolderRef& archive, std::string_view reason) {
    // The reason arrives as host bytes and is decoded so that it can join the wide line.
    WriteLine(kUnreadableArchiveLine, archive.shownFolder, DecodeHostName(reason));
}

void CatalogueFile::WalkOverflowed(const ImageRef&) { WriteLine(kOverflowLine); }

void CatalogueFile::WriteReadError(const ImageRef& image) { WriteLine(kReadErrorLine, image.name); }

void CatalogueOutline::FolderBegins(const FolderRef& folder) { WriteLine(kFolderLine, folder.shownFolder); }

void CatalogueOutline::FolderEnds(const FolderRef&) { WriteLine(kFolderEndLines); }

void CatalogueOutline::DirectoryBegins(const DirectoryRef& directory) {
    // The image name is encoded once and reused for each directory of that image. It is encoded
    // again only when the name changes or when nothing has been encoded yet.
    if (headingImageBytes_.empty() || directory.image.name != headingImageName_) {
        headingImageName_.assign(directory.image.name);
        headingImageBytes_.clear();
        file_.AppendEncoded(headingImageBytes_, headingImageName_);
    }
    // The cached bytes go in as a string_view, so PutText copies them unchanged, while the wide
    // path is encoded in place.
    PutTextLine(kDirectoryLine, std::string_view(headingImageBytes_), directory.pathInImage);
}

void CatalogueOutline::DirectoryEnds(const DirectoryRef&) { PutTextLine(kDirectoryEndLine); }

void CatalogueOutline::WriteSeparator() {
    // The separator is encoded on the first call only, and the same bytes are written again on
    // every later call.
    if (separator_.empty()) {
        line_.clear();
        AppendForm(line_, kSeparatorLine);
        file_.AppendEncoded(separator_, line_);
    }
    file_.WriteEncoded(separator_);
}

}  // namespace volcat
