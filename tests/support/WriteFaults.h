#pragma once
// Faults put into a change under way, for the tests alone: compiled into the test
// build volcat_faulty_write and into the tests, never into volcat. A variable of
// the environment chooses each:
//   VOLCAT_TEST_DAMAGE=1          one byte of a file the change does not touch is
//                                 flipped in the written copy, before it is read back;
//   VOLCAT_TEST_STOP_FIFO=PATH    the run stops once the copy is verified, before it
//                                 replaces the image, until the writer of the FIFO
//                                 closes it (a test sends its signal meanwhile).

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "write/ImageChange.h"

namespace volcat::test {

// The copies of images in a folder, by their names.
inline std::vector<std::string> Copies(const std::filesystem::path& folder) {
    std::vector<std::string> copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find(".volcat-") != std::string::npos)
            copies.push_back(entry.path().filename().string());
    return copies;
}

// Flips the first byte of the data of the first untouched file whose first bytes
// are found exactly once in the copy; false when there is none.
inline bool DamageAnotherFile(WorkingCopy& copy, const DiskSnapshot& before, const ExpectedChange& expected) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(::lseek(copy.Descriptor(), 0, SEEK_END)));
    if (::pread(copy.Descriptor(), bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size())) return false;
    for (const auto& [key, entry] : before.entries) {
        const bool touched =
            std::any_of(expected.added.begin(), expected.added.end(), [&](const auto& f) { return f.path == key; }) ||
            std::find(expected.deleted.begin(), expected.deleted.end(), key) != expected.deleted.end();
        if (touched || entry.directory || entry.data.size() < 8) continue;
        const auto needleEnd = entry.data.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(entry.data.size(), 32));
        const auto first = std::search(bytes.begin(), bytes.end(), entry.data.begin(), needleEnd);
        if (first == bytes.end() || std::search(first + 1, bytes.end(), entry.data.begin(), needleEnd) != bytes.end())
            continue;
        const std::uint8_t flipped = static_cast<std::uint8_t>(*first ^ 0xFF);
        const off_t at = first - bytes.begin();
        return ::pwrite(copy.Descriptor(), &flipped, 1, at) == 1 && ::fsync(copy.Descriptor()) == 0;
    }
    return false;
}

// Blocks until the other end of the FIFO is opened for writing and closed again.
inline void WaitAtFifo(const std::string& fifo) {
    const int descriptor = ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return;
    char byte = 0;
    while (::read(descriptor, &byte, 1) > 0) {
    }
    ::close(descriptor);
}

// The test's end of the stop: the FIFO opened for writing once the run waits at
// it; -1 when the run ended (or did not come) within a minute instead.
inline int OpenStopWhenReached(const std::string& fifo, pid_t run) {
    for (int tries = 0; tries < 6000; ++tries) {
        const int descriptor = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor >= 0) return descriptor;
        int status = 0;
        if (::waitpid(run, &status, WNOHANG) == run) return -1;
        ::usleep(10000);
    }
    return -1;
}

inline WriteHooks WriteFaultsFromEnvironment() {
    WriteHooks hooks;
    if (std::getenv("VOLCAT_TEST_DAMAGE") != nullptr)
        hooks.afterWrite = [](WorkingCopy& copy, const DiskSnapshot& before, const ExpectedChange& expected) {
            DamageAnotherFile(copy, before, expected);
        };
    if (const char* fifo = std::getenv("VOLCAT_TEST_STOP_FIFO"))
        hooks.beforeReplace = [path = std::string(fifo)] { WaitAtFifo(path); };
    return hooks;
}

}  // namespace volcat::test
