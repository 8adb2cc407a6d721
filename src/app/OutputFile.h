#pragma once
// One writer for both output files: wide text in, encoded bytes out. The default
// encoding is code page 1251 with CR LF line ends and "?" for what the code page
// lacks, whatever the host locale is.

#include <cstdio>
#include <string>
#include <string_view>

namespace volcat {

enum class OutputEncoding { Cp1251Crlf, Utf8Lf };

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or empties the file.
    bool Open(const std::string& path, OutputEncoding encoding = OutputEncoding::Cp1251Crlf);
    bool IsOpen() const { return file_ != nullptr; }

    // "\n" in text is a line end.
    void Write(std::wstring_view text);
    // Flushes and closes; false when any write failed.
    bool Close();
    bool Failed() const { return failed_; }

private:
    void Flush();

    std::FILE* file_ = nullptr;
    OutputEncoding encoding_ = OutputEncoding::Cp1251Crlf;
    std::string pending_;
    bool failed_ = false;
};

}  // namespace volcat
