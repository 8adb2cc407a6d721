#include "output/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>

#include "output/Cp1251.h"
#include "output/HostText.h"

namespace volcat {

namespace {
constexpr std::size_t kBufferSize = 128 * 1024;
}  // namespace

OutputFile::~OutputFile() { Discard(); }

std::string ResolveSymbolicLinks(std::string path) {
    // As many links as the kernel itself follows; a longer chain is left as it is
    // and fails where it is opened.
    constexpr int kMostLinks = 40;
    for (int link = 0; link < kMostLinks; ++link) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) break;
        std::string target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : 4096) + 1, '\0');
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || static_cast<std::size_t>(length) >= target.size()) break;
        target.resize(static_cast<std::size_t>(length));
        const auto slash = path.rfind('/');
        path = target.starts_with('/') || slash == std::string::npos ? target : path.substr(0, slash + 1) + target;
    }
    return path;
}

namespace {
// The mode a plain create gives: 0666 less the umask.
mode_t CreationMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}
}  // namespace

bool OutputFile::Open(const std::string& path, OutputEncoding encoding) {
    Discard();
    encoding_ = encoding;
    failed_ = false;
    error_.clear();
    pendingSize_ = 0;
    ++bufferGeneration_;
    writesStandardOutput_ = false;
    flushEachWrite_ = false;
    struct stat status {};
    if (NamesStandardOutput(path)) {
        if (!OpenStandardOutput()) return false;
    } else if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        // Opened by its own name: the kernel follows /dev/stdout and the links of
        // /proc/self/fd to a pipe or a socket, which have no path to resolve.
        file_ = std::fopen(path.c_str(), "wb");
    } else {
        const std::string target = ResolveSymbolicLinks(path);
        const bool exists = ::stat(target.c_str(), &status) == 0;
        const auto slash = target.rfind('/');
        temporaryPath_ = slash == std::string::npos ? "." + target : target.substr(0, slash + 1) + "." + target.substr(slash + 1);
        temporaryPath_ += ".XXXXXX";
        const InterruptCleanup::Deferred madeAndRegisteredAtOnce;
        const int descriptor = ::mkostemp(temporaryPath_.data(), O_CLOEXEC);
        if (descriptor >= 0) {
            temporaryRegistration_.Register(AT_FDCWD, temporaryPath_.c_str());
            finalPath_ = target;
            if (::fchmod(descriptor, exists ? (status.st_mode & 07777) : CreationMode()) != 0 ||
                (file_ = ::fdopen(descriptor, "wb")) == nullptr) {
                error_ = std::strerror(errno);
                ::close(descriptor);
                Discard();
                return false;
            }
        }
    }
    if (!file_) {
        error_ = std::strerror(errno);
        temporaryPath_.clear();
        return false;
    }
    // The bytes are gathered here; the C library passes them straight on.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    if (!pending_) {
        pending_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
        pendingCapacity_ = kBufferSize;
    }
    return true;
}

// A descriptor of its own, so that closing the list leaves descriptor 1 open.
bool OutputFile::OpenStandardOutput() {
    const int descriptor = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (descriptor < 0 || (file_ = ::fdopen(descriptor, "wb")) == nullptr) {
        error_ = std::strerror(errno);
        if (descriptor >= 0) ::close(descriptor);
        return false;
    }
    writesStandardOutput_ = true;
    flushEachWrite_ = ::isatty(descriptor) == 1;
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
    if (flushEachWrite_) Flush();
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
        pending_ = std::make_unique_for_overwrite<char[]>(byteCount);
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
        if (code == L'\n') {
            *out++ = '\r';
            *out++ = '\n';
        } else {
            *out++ = static_cast<char>(code < kCp1251OfLowCodes.size() ? kCp1251OfLowCodes[code] : ToCp1251(character));
        }
    }
    return out;
}

void OutputFile::Flush() {
    if (pendingSize_ != 0 && std::fwrite(pending_.get(), 1, pendingSize_, file_) != pendingSize_) {
        // The reader went away while SIGPIPE was ignored: the end is the same.
        if (errno == EPIPE && writesStandardOutput_) InterruptCleanup::EndAsOnSignal(SIGPIPE);
        Fail();
    }
    pendingSize_ = 0;
    ++bufferGeneration_;
}

void OutputFile::Fail() {
    if (!failed_) error_ = std::strerror(errno);
    failed_ = true;
}

bool OutputFile::FinishWriting() {
    if (!file_) return !failed_;
    Flush();
    if (std::fflush(file_) != 0 || std::ferror(file_)) Fail();
    if (std::fclose(file_) != 0) Fail();
    file_ = nullptr;
    if (failed_) Discard();
    return !failed_;
}

bool OutputFile::PutInPlace() {
    if (failed_ || temporaryPath_.empty()) return !failed_;
    if (std::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
        Fail();
        Discard();
        return false;
    }
    temporaryRegistration_.Release();
    temporaryPath_.clear();
    return true;
}

void OutputFile::Discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
    temporaryRegistration_.Release();
    temporaryPath_.clear();
    pendingSize_ = 0;
}

}  // namespace volcat
