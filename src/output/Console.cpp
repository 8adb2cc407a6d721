#include "output/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

#include "output/HostText.h"

namespace volcat {

namespace {
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
constexpr std::size_t kDefaultColumns = 80;
constexpr std::wstring_view kProgressStart = L"Images processed: ";
constexpr std::wstring_view kFolderStart = L"; Dir: ";
constexpr wchar_t kEllipsis = L'\u2026';
constexpr std::size_t kMessageBufferSize = 64 * 1024;
}  // namespace

Console& Console::Shared() {
    static Console console;
    return console;
}

Console::Console() : messagesToTerminal_(::isatty(STDERR_FILENO) == 1) {
    // A crafted image can have millions of files skipped, each one named: into a
    // file or a pipe they go in large writes; a terminal sees each at once.
    if (!messagesToTerminal_) std::setvbuf(stderr, nullptr, _IOFBF, kMessageBufferSize);
}

std::wstring Console::FitProgressLine(int imagesProcessed, std::wstring_view shownFolder, std::size_t columns) {
    std::wstring line(kProgressStart);
    line.append(std::to_wstring(imagesProcessed)).append(kFolderStart);
    if (line.size() + shownFolder.size() <= columns) return line.append(shownFolder);
    if (line.size() + 1 < columns) {
        const std::size_t kept = columns - line.size() - 1;
        return line.append(1, kEllipsis).append(shownFolder.substr(shownFolder.size() - kept));
    }
    line.resize(columns);
    return line;
}

void Console::ShowProgress(int imagesProcessed, std::wstring_view shownFolder) {
    if (!progressEnabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (updateShown_ && now - lastUpdate_ < kProgressInterval) return;
    updateShown_ = true;
    lastUpdate_ = now;
    // The last column stays free: a line that fills it wraps on many terminals.
    const std::size_t columns = TerminalColumns() - 1;
    const std::wstring line = FitProgressLine(imagesProcessed, shownFolder, columns);
    std::string bytes = EncodeUtf8(line);
    if (line.size() < shownColumns_) bytes.append(shownColumns_ - line.size(), ' ');
    bytes.push_back('\r');
    shownColumns_ = line.size();
    WriteToTerminal(bytes);
}

void Console::ClearProgress() {
    if (shownColumns_ == 0) return;
    std::string bytes(shownColumns_, ' ');
    bytes.push_back('\r');
    shownColumns_ = 0;
    WriteToTerminal(bytes);
}

void Console::Message(std::string_view text) {
    ClearProgress();
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    if (messagesToTerminal_) std::fflush(stderr);
}

std::size_t Console::TerminalColumns() const {
    winsize size{};
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 1) return size.ws_col;
    return kDefaultColumns;
}

void Console::WriteToTerminal(const std::string& bytes) {
    // Messages written so far come before the progress line that follows them.
    std::fflush(stderr);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

}  // namespace volcat
