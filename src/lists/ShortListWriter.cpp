/*
 * Writes the short list. A readable image gets the outline's separator and its name on a line;
 * each file gets a tab and its name. An unreadable image gets the outline's read-error report
 * instead.
 */
#include "lists/ShortListWriter.h"

namespace volcat {

namespace {
constexpr auto kImageLine = SplitForm<1>("%s\n");
constexpr auto kFileLine = SplitForm<1>("\t%s\n");
static_assert(kFileLine.pieces[1] == "\n");
}  // namespace

void ShortListWriter::ImageBegins(const ImageRef& image, const Detection& detection) {
    if (detection.osType == OS_READ_ERROR) {
        WriteReadError(image);
        return;
    }
    WriteSeparator();
    WriteLine(kImageLine, image.name);
}

void ShortListWriter::FileFound(const FileRef& file) {
    const std::wstring& name = file.item.name;
    char* out = file_.Reserve(name.size() * file_.MostBytesPerCharacter() + kMostFileLineBytes);
    out = PutBytes(out, kFileLine.pieces[0]);
    out = file_.EncodeOnceInto(name, out, file.encodedName);
    // Ends with the output file's LineEnd rather than the form's "\n" piece.
    file_.Commit(PutBytes(out, file_.LineEnd()));
}

}  // namespace volcat
