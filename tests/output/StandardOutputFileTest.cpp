// An output file named "-" writes descriptor 1 of the process.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "output/OutputFile.h"

namespace volcat::test {
namespace {

// Descriptor 1 of the test process goes to target until Restore (the test's own
// report waits until then).
class StandardOutputRedirect {
public:
    explicit StandardOutputRedirect(int target) {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        ::dup2(target, STDOUT_FILENO);
    }
    ~StandardOutputRedirect() { Restore(); }
    StandardOutputRedirect(const StandardOutputRedirect&) = delete;
    StandardOutputRedirect& operator=(const StandardOutputRedirect&) = delete;
    void Restore() {
        if (saved_ < 0) return;
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        saved_ = -1;
    }

private:
    int saved_ = -1;
};

// What can be read from descriptor within ten seconds, up to count bytes.
std::string ReadUpTo(int descriptor, std::size_t count) {
    std::string bytes;
    char buffer[256];
    pollfd ready{descriptor, POLLIN, 0};
    while (bytes.size() < count && ::poll(&ready, 1, 10000) == 1 && (ready.revents & POLLIN) != 0) {
        const ssize_t got = ::read(descriptor, buffer, std::min(sizeof buffer, count - bytes.size()));
        if (got <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Written through a descriptor of its own: closing the list leaves descriptor 1
// open for whatever comes after it.
TEST(StandardOutputFile, IsWrittenInTheFilesEncodingAndLeavesDescriptorOneOpen) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    StandardOutputRedirect redirect(ends[1]);
    OutputFile file;
    const bool opened = file.Open(std::string(kStandardOutputName));
    file.Write(L"\u0418\u0433\u0440\u0430 \u2665\n");  // "Игра ♥"
    const bool closed = file.Close();
    const bool stillOpen = ::write(STDOUT_FILENO, "!", 1) == 1;
    redirect.Restore();
    ::close(ends[1]);
    EXPECT_TRUE(opened);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(ReadUpTo(ends[0], 100), "\xC8\xE3\xF0\xE0 ?\r\n!");
    ::close(ends[0]);
}

// A terminal shows each line when it is written, not when the buffer is full.
TEST(StandardOutputFile, OnATerminalEachLineIsShownAtOnce) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    termios raw{};
    ::tcgetattr(terminal, &raw);
    ::cfmakeraw(&raw);
    ::tcsetattr(terminal, TCSANOW, &raw);

    StandardOutputRedirect redirect(terminal);
    OutputFile file;
    const bool opened = file.Open(std::string(kStandardOutputName), OutputEncoding::Utf8Lf);
    file.Write(L"first\n");
    const std::string first = ReadUpTo(master, 6);
    file.WriteEncoded("second\n");
    const std::string second = ReadUpTo(master, 7);
    const bool closed = file.Close();
    redirect.Restore();
    EXPECT_TRUE(opened);
    EXPECT_EQ(first, "first\n");
    EXPECT_EQ(second, "second\n");
    EXPECT_TRUE(closed);
    ::close(terminal);
    ::close(master);
}

}  // namespace
}  // namespace volcat::test
