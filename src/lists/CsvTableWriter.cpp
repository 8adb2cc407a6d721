#include "lists/CsvTableWriter.h"

namespace volcat {

namespace {
// The header ends with ";"; the rows do not.
constexpr auto kHeaderLine =
    SplitForm<0>("Image Path; Image Name; OSType; Bootable; LogDisk; Path in Img; Name; Blk Size; Addr; Size;\n");
constexpr auto kRow = SplitForm<10>("%s; %s; %s; %s; %s; %s; %s; %04d; %06o; %06o\n");
constexpr auto kLogicalDiskIoErrorLine = SplitForm<2>("%s%s Logical Disk - IO Error!\n");

constexpr std::wstring_view YesOrNo(bool flag) { return flag ? L"Yes" : L"No"; }
static_assert(kRow.pieces[10] == "\n");
}  // namespace

CsvTableWriter::CsvTableWriter(OutputFile& file) : CatalogueFile(file) { WriteLine(kHeaderLine); }

void CsvTableWriter::ImageBegins(const ImageRef& image, const Detection& detection) {
    if (detection.osType == OS_READ_ERROR) WriteReadError(image);
}

// Image Path, Image Name, OSType, Bootable, LogDisk and Path in Img.
void CsvTableWriter::DirectoryBegins(const DirectoryRef& directory) {
    const ImageRef& image = directory.image;
    const DiskRef& disk = directory.disk;
    if (diskColumns_.empty() || image.folder != diskFolder_ || image.name != diskImageName_ ||
        disk.osName != diskOsName_ || disk.bootFlag != diskBootFlag_ || disk.inLogicalDisk != diskInLogicalDisk_) {
        line_.clear();
        AppendForm(line_, kRow, image.folder, image.name, disk.osName, YesOrNo(disk.bootFlag),
                   YesOrNo(disk.inLogicalDisk));
        diskColumns_.clear();
        file_.AppendEncoded(diskColumns_, line_);
        diskFolder_.assign(image.folder);
        diskImageName_.assign(image.name);
        diskOsName_.assign(disk.osName);
        diskBootFlag_ = disk.bootFlag;
        diskInLogicalDisk_ = disk.inLogicalDisk;
    }
    rowStart_.assign(diskColumns_);
    file_.AppendEncoded(rowStart_, directory.pathInImage);
    // Pieces of a form are ASCII: the same bytes in either encoding.
    rowStart_.append(kRow.pieces[6]);
}

// The hottest lines of a run with -c: put together in place in the file's buffer.
void CsvTableWriter::FileFound(const FileRef& file) {
    const CatalogItem& item = file.item;
    char* out = file_.Reserve(rowStart_.size() + item.name.size() * file_.MostBytesPerCharacter() + kMostFileLineBytes);
    out = PutBytes(out, rowStart_);
    out = file_.EncodeOnceInto(item.name, out, file.encodedName);
    file_.Commit(PutFileNumbers(out, item, kRow));
}

void CsvTableWriter::LogicalDiskFound(const LogicalDiskRef& disk) {
    if (disk.detectedType == OS_READ_ERROR) WriteLine(kLogicalDiskIoErrorLine, disk.image.name, disk.pathInImage);
}

}  // namespace volcat
