/*
 * Writes the full list's lines as walk events arrive: one line per image, per file and per logical
 * disk. Image and disk lines go through WriteLine with a split printf-style form. File lines are
 * assembled straight into the output buffer. An image that cannot be read gets the outline's
 * read-error report instead of a separator and an image line.
 */
#include "lists/FullListWriter.h"

namespace volcat {

namespace {
constexpr auto kImageLine = SplitForm<4>("%s = Size: %d; Format: %s%s\n");
constexpr std::wstring_view kBootText = L"; Bootable";
constexpr auto kFileLine = SplitForm<4>("   %-14s = Blk: %04d ; Addr: %06o ; Size: %06o\n");
constexpr auto kLogicalDiskLine = SplitForm<4>("[*]%s%s Logical Disk = Size: %d; Format: %s\n");
constexpr auto kLogicalDiskIoErrorLine = SplitForm<2>("[*]%s%s Logical Disk - IO Error!\n");
// Pins at compile time that the piece after the fourth argument is the line end alone, so the
// form's tail is nothing but the newline.
static_assert(kFileLine.pieces[4] == "\n");
}  // namespace

void FullListWriter::ImageBegins(const ImageRef& image, const Detection& detection) {
    if (detection.osType == OS_READ_ERROR) {
        WriteReadError(image);
        return;
    }
    WriteSeparator();
    WriteLine(kImageLine, image.name, detection.imageLength, OsTypeName(detection.osType),
              detection.bootFlag ? kBootText : std::wstring_view());
}

// The hottest lines of a run: put together in place in the file's buffer.
void FullListWriter::FileFound(const FileRef& file) {
    const CatalogItem& item = file.item;
    // Room for the name at its widest encoding plus the fixed parts: at, say, 3 bytes per
    // character a 10-character name reserves 30 bytes plus kMostFileLineBytes.
    char* out = file_.Reserve(item.name.size() * file_.MostBytesPerCharacter() + kMostFileLineBytes);
    out = PutBytes(out, kFileLine.pieces[0]);
    out = file_.EncodeOnceInto(item.name, out, file.encodedName);
    // "%-14s" pads by characters, not by encoded bytes.
    if (item.name.size() < kNameColumnWidth) out = std::fill_n(out, kNameColumnWidth - item.name.size(), ' ');
    file_.Commit(PutFileNumbers(out, item, kFileLine));
}

void FullListWriter::LogicalDiskFound(const LogicalDiskRef& disk) {
    // An unreadable disk gets the short IO-error line, with only the image name and the path, and
    // no size or format.
    if (disk.detectedType == OS_READ_ERROR)
        WriteLine(kLogicalDiskIoErrorLine, disk.image.name, disk.pathInImage);
    else
        WriteLine(kLogicalDiskLine, disk.image.name, disk.pathInImage, disk.declaredSize,
                  OsTypeName(disk.detectedType));
}

}  // namespace volcat
