#pragma once
// One writer for both output files: wide text in, encoded bytes out. The default
// encoding is code page 1251 with CR LF line ends and "?" for what the code page
// lacks, whatever the host locale is.
//
// A file is replaced whole or not at all: a regular file (or a name that does not
// exist yet) is written under a temporary name in its folder and renamed over its
// name only by Close, once every byte is written; an interrupted run removes the
// temporary file. A name that is a symbolic link keeps the link: the file it
// points to is replaced. What is not a regular file (/dev/null, a FIFO, a
// terminal) is written directly, and so is standard output, named "-".

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "output/InterruptCleanup.h"

namespace volcat {

enum class OutputEncoding { Cp1251Crlf, Utf8Lf };

// The name that stands for standard output ("./-" names a file called "-").
constexpr std::string_view kStandardOutputName = "-";
inline bool NamesStandardOutput(std::string_view name) { return name == kStandardOutputName; }

// The file a name stands for: a symbolic link is followed to what it names
// (which may not exist yet).
std::string ResolveSymbolicLinks(std::string path);

class OutputFile;

// Where a text went into a file's buffer when it was encoded: another file of the
// same encoding copies those bytes instead of encoding the text again (a file's
// name goes into both lists). They hold while that file has not emptied its buffer.
struct EncodedText {
    const OutputFile* file = nullptr;
    std::uint64_t bufferGeneration = 0;
    std::string_view bytes;
};

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Makes the file to be written; false (with Error()) when it cannot be made.
    // An existing file stays as it is until Close. Once the reader of standard
    // output has gone away, a write to it ends the run as SIGPIPE would.
    bool Open(const std::string& path, OutputEncoding encoding = OutputEncoding::Cp1251Crlf);
    bool IsOpen() const { return file_ != nullptr; }

    // "\n" in text is a line end.
    void Write(std::wstring_view text);
    // Lines can also be put together as bytes in this file's encoding and written
    // with WriteEncoded: a text that goes into many lines (the start that all CSV
    // rows of a directory share, a file name that goes into both files) is then
    // encoded once.
    void AppendEncoded(std::string& bytes, std::wstring_view text) const;
    std::string_view LineEnd() const { return encoding_ == OutputEncoding::Utf8Lf ? "\n" : "\r\n"; }
    OutputEncoding Encoding() const { return encoding_; }
    void WriteEncoded(std::string_view bytes);

    // The hottest lines are put together in place: Reserve answers room for at
    // least byteCount bytes after what is pending, Commit takes the line up to end.
    char* Reserve(std::size_t byteCount) {
        if (byteCount <= pendingCapacity_ - pendingSize_) return pending_.get() + pendingSize_;
        return ReserveAfterFlush(byteCount);
    }
    // Nothing is kept for a file that is not open.
    void Commit(const char* end) {
        pendingSize_ = file_ ? static_cast<std::size_t>(end - pending_.get()) : 0;
        if (flushEachWrite_) Flush();
    }
    // The most bytes one character can take: CR LF for a line end in the code
    // page, four bytes of UTF-8.
    std::size_t MostBytesPerCharacter() const { return encoding_ == OutputEncoding::Utf8Lf ? 4 : 2; }
    // Encodes text at out, which has room for MostBytesPerCharacter bytes per
    // character; answers the end of what was written.
    char* EncodeInto(std::wstring_view text, char* out) const {
        return encoding_ == OutputEncoding::Utf8Lf ? EncodeUtf8Into(text, out) : EncodeCp1251Into(text, out);
    }
    // The same for a text that may already be encoded for another file: its bytes
    // are copied when they still hold and the encodings agree; otherwise the text is
    // encoded and encoded tells where this file holds it.
    char* EncodeOnceInto(std::wstring_view text, char* out, EncodedText& encoded) const {
        if (encoded.file != nullptr && encoded.file != this && encoded.file->encoding_ == encoding_ &&
            encoded.file->IsOpen() && encoded.file->bufferGeneration_ == encoded.bufferGeneration)
            return std::copy(encoded.bytes.begin(), encoded.bytes.end(), out);
        char* const end = EncodeInto(text, out);
        encoded = {this, bufferGeneration_, std::string_view(out, static_cast<std::size_t>(end - out))};
        return end;
    }
    // Flushes, closes and puts the file in place; false (with Error()) when any
    // write failed or the file could not be put in place, and then the old file
    // stays as it was.
    bool Close() { return FinishWriting() && PutInPlace(); }
    // The two steps of Close, so that two files can be finished before either
    // replaces its old one.
    bool FinishWriting();
    bool PutInPlace();
    // Closes without putting the file in place: the old file stays as it was.
    void Discard();
    bool Failed() const { return failed_; }
    // The system's reason for the last failure.
    const std::string& Error() const { return error_; }

private:
    char* ReserveAfterFlush(std::size_t byteCount);
    static char* EncodeUtf8Into(std::wstring_view text, char* out);
    static char* EncodeCp1251Into(std::wstring_view text, char* out);
    bool OpenStandardOutput();
    void Flush();
    void Fail();

    std::FILE* file_ = nullptr;
    // The name the file takes at Close, and the temporary name it is written
    // under; both empty for a file written directly.
    std::string finalPath_;
    std::string temporaryPath_;
    InterruptCleanup::Registration temporaryRegistration_;
    std::string error_;
    OutputEncoding encoding_ = OutputEncoding::Cp1251Crlf;
    // Encoded bytes not yet written: the file's only buffer.
    std::unique_ptr<char[]> pending_;
    std::size_t pendingCapacity_ = 0;
    std::size_t pendingSize_ = 0;
    // Counts the times the pending bytes were written out or dropped: bytes put
    // together in the buffer stay where they are until it changes.
    std::uint64_t bufferGeneration_ = 0;
    bool failed_ = false;
    bool writesStandardOutput_ = false;
    // A terminal shows each line as it is written.
    bool flushEachWrite_ = false;
};

}  // namespace volcat
