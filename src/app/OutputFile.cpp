/*
 * Collects wide text in a byte buffer and writes it to a file opened by Open, either as UTF-8 or
 * as one byte per character with each "\n" turned into CR LF. Write encodes into pending_ and
 * hands the buffer to Flush once it reaches kFlushThreshold; Close flushes the rest, then flushes
 * and closes the stream. Any failed write, flush or close sets failed_, which stays set until the
 * next Open, so Close reports a failure from any earlier step.
 */
#include "app/OutputFile.h"

#include "app/Cp1251.h"
#include "app/HostText.h"

namespace volcat {

namespace {
// Write hands the buffer to fwrite only once it holds this many bytes, so large lists cost one
// call per 64 KiB instead of one per line.
constexpr std::size_t kFlushThreshold = 64 * 1024;
}

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Open(const std::string& path, OutputEncoding encoding) {
    // Reopening the same object first writes out and closes the earlier file; its failure is then
    // forgotten at the reset below.
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    encoding_ = encoding;
    failed_ = false;
    pending_.clear();
    return file_ != nullptr;
}

void OutputFile::Write(std::wstring_view text) {
    if (!file_) return;
    if (encoding_ == OutputEncoding::Utf8Lf) {
        pending_ += EncodeUtf8(text);
    } else {
        for (const wchar_t character : text) {
            // Each other character becomes exactly one byte, so a line end is the only place two
            // bytes are written.
            if (character == L'\n') pending_ += "\r\n";
            else pending_.push_back(static_cast<char>(ToCp1251(character)));
        }
    }
    if (pending_.size() >= kFlushThreshold) Flush();
}

void OutputFile::Flush() {
    // A short fwrite marks the file failed, and the buffer is dropped anyway, so the lost bytes
    // are never retried.
    if (!pending_.empty() && std::fwrite(pending_.data(), 1, pending_.size(), file_) != pending_.size())
        failed_ = true;
    pending_.clear();
}

bool OutputFile::Close() {
    // With no file open, the answer is the failure recorded before, so a second Close repeats the
    // first one's result.
    if (!file_) return !failed_;
    Flush();
    if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

}  // namespace volcat
