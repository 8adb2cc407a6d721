/*
 * Writes one file's content to output_ in one of three forms: raw bytes, raw bytes after
 * BinHeaderOf's header, or text decoded with the disk's encoding. All reading goes through
 * budget_.
 */
#include "extract/FileContentWriter.h"

#include "extract/ExtractedTreeWriter.h"
#include "image/BkTextDecoder.h"

namespace volcat {

FileDataResult FileContentWriter::Write(const FileRef& file) {
    const CatalogItem& item = file.item;
    const FileDataSource data = DataOfFile(file.directory.disk.reader, item);
    if (form_ != FileForm::kText) {
        if (form_ == FileForm::kBytesWithBinHeader) {
            // A format without load addresses gets no header even in kBytesWithBinHeader form.
            if (const auto header = BinHeaderOf(file)) WriteBytes(*header);
        }
        return budget_.Read(DataLength(item), data, [&](ByteSpan bytes) {
            WriteBytes(bytes);
            return true;
        });
    }
    BkTextDecoder decoder(TextEncodingOf(file.directory.disk.osType));
    // The tally is reset for each file and counts every piece as it is decoded.
    tally_ = BkTextTally();
    const FileDataResult result = budget_.Read(DataLength(item), data, [&](ByteSpan bytes) {
        tally_.Count(bytes);
        text_.clear();
        decoder.Decode(bytes, text_);
        output_.Write(text_);
        return true;
    });
    text_.clear();
    // Finish flushes the decoder's pending output after the last piece, which the loop alone would
    // lose.
    decoder.Finish(text_);
    output_.Write(text_);
    return result;
}

void FileContentWriter::WriteBytes(ByteSpan bytes) {
    bytes_.assign(bytes.begin(), bytes.end());
    output_.WriteEncoded(bytes_);
}

}  // namespace volcat
