#pragma once
// Writes the data of a disk's file to one output (--dump, --show): its bytes as
// they are, with --bin the BK header in front, exactly as --extract writes them;
// or its text, decoded as a BK text or, on an RT-11 disk, as a KOI-7 one. The
// data is read as extraction reads it, through the same per-image budget.

#include <cstdint>
#include <string>

#include "image/BkTextDecoder.h"
#include "image/DataBudget.h"
#include "image/FileData.h"
#include "listing/DiskTextEncoding.h"
#include "listing/WalkEvents.h"
#include "output/OutputFile.h"

namespace volcat {

enum class FileForm : std::uint8_t { kBytes, kBytesWithBinHeader, kText };

class FileContentWriter {
public:
    // A text goes to an output opened for UTF-8; bytes to any output.
    FileContentWriter(OutputFile& output, FileForm form) : output_(output), form_(form) {}

    // The files that follow lie on a new image of that many bytes.
    void BeginImage(std::uint64_t imageBytes) { budget_.BeginImage(imageBytes); }
    // Writes what can be read of the file, while its disk's reader holds the image
    // open; the result says how much of its data that was, and why no more.
    FileDataResult Write(const FileRef& file);
    // The last file written as text holds fewer text characters than other bytes:
    // a program or data, better had with --dump.
    bool MostlyNotText() const { return tally_.MostlyNotText(); }

private:
    void WriteBytes(ByteSpan bytes);

    OutputFile& output_;
    FileForm form_;
    ImageDataBudget budget_;
    std::wstring text_;
    std::string bytes_;
    BkTextTally tally_;
};

}  // namespace volcat
