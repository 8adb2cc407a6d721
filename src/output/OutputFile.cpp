#include "output/OutputFile.h"

#include <algorithm>
#include <cstdint>

#include "output/Cp1251.h"
#include "output/HostText.h"

namespace volcat {

namespace {
constexpr std::size_t kBufferSize = 128 * 1024;
}  // namespace

OutputFile::~OutputFile() { Close(); }

bool OutputFile::Open(const std::string& path, OutputEncoding encoding) {
    Close();
    file_ = std::fopen(path.c_str(), "wb");
    encoding_ = encoding;
    failed_ = false;
    pendingSize_ = 0;
    ++bufferGeneration_;
    if (!file_) return false;
    // The bytes are gathered here; the C library passes them straight on.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    if (!pending_) {
        pending_ = std::make_unique<char[]>(kBufferSize);
        pendingCapacity_ = kBufferSize;
    }
    return true;
}

void OutputFile::Write(std::wstring_view text) {
    if (!file_) return;
    const std::size_t most = MostBytesPerCharacter();
    while (!text.empty()) {
        const std::size_t count = std::min(text.size(), (pendingCapacity_ - pendingSize_) / most);
        pendingSize_ = static_cast<std::size_t>(EncodeInto(text.substr(0, count), pending_.get() + pendingSize_) -
                                                pending_.get());
        text.remove_prefix(count);
        if (!text.empty()) Flush();
    }
}

void OutputFile::AppendEncoded(std::string& bytes, std::wstring_view text) const {
    const std::size_t start = bytes.size();
    bytes.resize(start + text.size() * MostBytesPerCharacter());
    bytes.resize(static_cast<std::size_t>(EncodeInto(text, bytes.data() + start) - bytes.data()));
}

void OutputFile::WriteEncoded(std::string_view bytes) {
    if (!file_) return;
    Commit(std::copy(bytes.begin(), bytes.end(), Reserve(bytes.size())));
}

char* OutputFile::ReserveAfterFlush(std::size_t byteCount) {
    if (file_) Flush();
    pendingSize_ = 0;
    ++bufferGeneration_;
    // Only a line longer than the whole buffer (a CSV row under a folder path of
    // thousands of characters) makes it grow.
    if (byteCount > pendingCapacity_) {
        pending_ = std::make_unique<char[]>(byteCount);
        pendingCapacity_ = byteCount;
    }
    return pending_.get();
}

char* OutputFile::EncodeUtf8Into(std::wstring_view text, char* out) {
    for (const wchar_t character : text) out = EncodeUtf8Char(character, out);
    return out;
}

// Names and lines are mostly plain ASCII: one test per character lets it through.
char* OutputFile::EncodeCp1251Into(std::wstring_view text, char* out) {
    for (const wchar_t character : text) {
        const auto code = static_cast<std::uint32_t>(character);
        if (code < 0x80 && code != L'\n') {
            *out++ = static_cast<char>(code);
        } else if (code == L'\n') {
            *out++ = '\r';
            *out++ = '\n';
        } else {
            *out++ = static_cast<char>(ToCp1251(character));
        }
    }
    return out;
}

void OutputFile::Flush() {
    if (pendingSize_ != 0 && std::fwrite(pending_.get(), 1, pendingSize_, file_) != pendingSize_) failed_ = true;
    pendingSize_ = 0;
    ++bufferGeneration_;
}

bool OutputFile::Close() {
    if (!file_) return !failed_;
    Flush();
    if (std::fflush(file_) != 0 || std::ferror(file_)) failed_ = true;
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

}  // namespace volcat
