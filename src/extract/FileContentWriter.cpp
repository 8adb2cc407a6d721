#include "extract/FileContentWriter.h"

#include "extract/ExtractedTreeWriter.h"
#include "image/BkTextDecoder.h"

namespace volcat {

namespace {

// Characters of a BK or KOI-7 text: printable ASCII, the KOI-8 letters, and the
// codes texts use (tab, line ends, form feed, the KOI-7 shifts, ^Z). A NUL inside
// a file counts as no text (programs hold many; a text ends a line with one now
// and then); the NULs at its end are padding and are not counted.
bool TextByte(std::uint8_t code) {
    return (code >= 0x20 && code < 0x7F) || code >= 0xC0 || code == '\t' || code == '\n' || code == '\r' ||
           code == '\f' || code == 016 || code == 017 || code == 032;
}

}  // namespace

FileDataResult FileContentWriter::Write(const FileRef& file) {
    const CatalogItem& item = file.item;
    const FileDataSource data = DataOfFile(file.directory.disk.reader, item);
    if (form_ != FileForm::kText) {
        if (form_ == FileForm::kBytesWithBinHeader) {
            if (const auto header = BinHeaderOf(file)) WriteBytes(*header);
        }
        return budget_.Read(DataLength(item), data, [&](ByteSpan bytes) {
            WriteBytes(bytes);
            return true;
        });
    }
    BkTextDecoder decoder(file.directory.disk.osType == OS_RT11 ? BkTextEncoding::kKoi7 : BkTextEncoding::kBk);
    textBytes_ = 0;
    countedBytes_ = 0;
    std::uint64_t heldNuls = 0;
    const FileDataResult result = budget_.Read(DataLength(item), data, [&](ByteSpan bytes) {
        for (const std::uint8_t code : bytes) {
            if (code == 0) {
                ++heldNuls;
                continue;
            }
            countedBytes_ += heldNuls + 1;
            heldNuls = 0;
            if (TextByte(code)) ++textBytes_;
        }
        text_.clear();
        decoder.Decode(bytes, text_);
        output_.Write(text_);
        return true;
    });
    text_.clear();
    decoder.Finish(text_);
    output_.Write(text_);
    return result;
}

void FileContentWriter::WriteBytes(ByteSpan bytes) {
    bytes_.assign(bytes.begin(), bytes.end());
    output_.WriteEncoded(bytes_);
}

}  // namespace volcat
