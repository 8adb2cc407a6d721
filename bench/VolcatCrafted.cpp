// Crafted catalogues at a size where they once blew up a run: volcat's time, peak
// memory and output on each, in list, CSV and extraction mode. Not a test: it
// prints its figures.
//
//   volcat_crafted [--size-mib 1024] [--folder /tmp/volcat-crafted]

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/BlockZero.h"
#include "support/DiskBuilder.h"
#include "support/MicrodosCatalog.h"

namespace fs = std::filesystem;
using volcat::test::DiskBuilder;

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// Size of one disk block in bytes; the RT-11 images put their segment at 6 * kBlock = 3072.
constexpr std::size_t kBlock = 512;

// Writes head, then pattern over and over from patternStart to length (or leaves
// a hole when pattern is empty), then head again over the start.
bool WriteImage(const fs::path& path, const DiskBuilder& head, std::uint64_t patternStart,
                const std::vector<std::uint8_t>& pattern, std::uint64_t length) {
    // O_TRUNC empties any file left at path, so the length set next is the file's whole apparent
    // size.
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) return false;
    // Setting the length first leaves every byte not written below as a hole that reads as zero,
    // so a 1 GiB image with an empty pattern costs little more than its head.
    bool ok = ::ftruncate(file, static_cast<off_t>(length)) == 0;
    if (!pattern.empty()) {
        // The chunk holds whole copies of the pattern only, so each write starts on a pattern
        // boundary counted from patternStart. A 14-byte pattern gives 299,594 copies, 4,194,316
        // bytes.
        std::vector<std::uint8_t> chunk;
        while (chunk.size() < 4 * kMiB) chunk.insert(chunk.end(), pattern.begin(), pattern.end());
        for (std::uint64_t at = patternStart; ok && at < length; at += chunk.size()) {
            // The last write is clipped to length - at, so the file may end partway through one
            // pattern.
            const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(chunk.size(), length - at));
            // A short write counts as failure and is not retried.
            ok = ::pwrite(file, chunk.data(), count, static_cast<off_t>(at)) == static_cast<ssize_t>(count);
        }
    }
    // The head goes in last, so its bytes win wherever the pattern or the hole overlaps it.
    // Callers start the pattern right after the head, or give none.
    const std::vector<std::uint8_t> bytes = head.bytes();
    ok = ok && ::pwrite(file, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    // The file is closed even after a failed write; success needs both the writes and the close.
    return ::close(file) == 0 && ok;
}

// Builds one zero-filled catalogue record of size bytes with the listed bytes set. Entry(14, {{1,
// 04}, {8, 1}}) gives 14 bytes, byte 1 = 4 and byte 8 = 1. Each position must be below size.
std::vector<std::uint8_t> Entry(std::size_t size, std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    std::vector<std::uint8_t> entry(size, 0);
    for (const auto& [at, value] : bytes) entry[at] = value;
    return entry;
}

// One crafted image: name is its file name in the images folder and the first column printed;
// write builds it at path for a requested size in bytes.
struct Crafted {
    std::string name;
    std::string what;
    std::function<bool(const fs::path&, std::uint64_t)> write;
};

// The order here is the order the images are written, run and printed.
std::vector<Crafted> CraftedImages() {
    return {
        {"rt11-no-end-marker.dsk", "RT-11 segment without end marker, 14-byte entries to the end",
         [](const fs::path& path, std::uint64_t size) {
             // The head is six blocks plus the 10-byte segment header at 3072. The 14-byte records
             // repeat from 3082 to the end of the file.
             DiskBuilder head(6 * kBlock + 10);
             volcat::test::Rt11Marks(head);
             head.word(6 * kBlock, 4).word(6 * kBlock + 2, 0).word(6 * kBlock + 4, 1).word(6 * kBlock + 8, 14);
             return WriteImage(path, head, 6 * kBlock + 10, Entry(14, {{1, 04}, {8, 1}}), size);
         }},
        {"rt11-sparse.dsk", "RT-11 segment without end marker, empty entries to the end (sparse)",
         [](const fs::path& path, std::uint64_t size) {
             // Same head, but with no pattern; everything after 3082 is a hole.
             DiskBuilder head(6 * kBlock + 10);
             volcat::test::Rt11Marks(head);
             head.word(6 * kBlock, 4).word(6 * kBlock + 2, 0).word(6 * kBlock + 4, 1).word(6 * kBlock + 8, 14);
             return WriteImage(path, head, 0, {}, size);
         }},
        {"hcdos-records.img", "HC-DOS records to the end",
         [](const fs::path& path, std::uint64_t size) {
             // 02440 is 1312 bytes of head, then 22-byte (026) records starting with 'F' fill the
             // rest.
             DiskBuilder head(02440);
             volcat::test::HcdosMarks(head);
             return WriteImage(path, head, 02440, Entry(026, {{0, 'F'}}), size);
         }},
        {"mkdos-free-areas.img", "MKDOS catalogue of free areas to the end",
         [](const fs::path& path, std::uint64_t size) {
             // Head of 0500 = 320 bytes; 24-byte records with first byte 0377 repeat from there to
             // the end.
             DiskBuilder head(0500);
             volcat::test::MkdosMarks(head).word(030, 10);
             return WriteImage(path, head, 0500, Entry(24, {{0, 0377}}), size);
         }},
        {"aodos-free-areas.bkd", "AO-DOS catalogue of 65,535 free areas",
         [](const fs::path& path, std::uint64_t size) {
             // 320 + 24 * 65535 = 1,572,840 bytes of head, each record marked in bytes 1 and 2;
             // the file beyond is a hole.
             DiskBuilder head(0500 + 24 * 65535);
             volcat::test::AodosMarks(head).word(030, 65535);
             for (std::size_t entry = 0; entry < 65535; ++entry) head.byte(0500 + 24 * entry + 1, 0200).byte(0500 + 24 * entry + 2, 'F');
             return WriteImage(path, head, 0, {}, size);
         }},
        {"mkdos-walks.img", "MKDOS: 32 directories sharing numbers at 16 levels, then free areas",
         [](const fs::path& path, std::uint64_t size) {
             std::vector<volcat::test::MicrodosRecord> records;
             // Two records per level, 1 to 16, each given level - 1 as well: 32 records in all.
             for (std::uint8_t level = 1; level <= 16; ++level) {
                 records.push_back(volcat::test::MarkedDirectory(level, level - 1, L"A"));
                 records.push_back(volcat::test::MarkedDirectory(level, level - 1, L"B"));
             }
             // The head holds exactly the 32 records, and the free-area pattern starts right after
             // them.
             DiskBuilder head(0500 + 24 * records.size());
             volcat::test::MkdosMarks(head);
             volcat::test::MicrodosCatalog(head, static_cast<std::uint16_t>(records.size()), records);
             return WriteImage(path, head, 0500 + 24 * records.size(), Entry(24, {{0, 0377}}), size);
         }},
        {"mkdos-walks-65000.img", "MKDOS: the same, 65,000 free areas: 65,536 walks of the whole catalogue",
         [](const fs::path& path, std::uint64_t size) {
             std::vector<volcat::test::MicrodosRecord> records;
             for (std::uint8_t level = 1; level <= 16; ++level) {
                 records.push_back(volcat::test::MarkedDirectory(level, level - 1, L"A"));
                 records.push_back(volcat::test::MarkedDirectory(level, level - 1, L"B"));
             }
             // Room for the 32 records, 65,000 marked entries and one entry left all zero after
             // them. The count written is still 32.
             DiskBuilder head(0500 + 24 * (records.size() + 65000 + 1));
             volcat::test::MkdosMarks(head);
             volcat::test::MicrodosCatalog(head, static_cast<std::uint16_t>(records.size()), records);
             for (std::size_t entry = records.size(); entry < records.size() + 65000; ++entry) head.byte(0500 + 24 * entry, 0377);
             return WriteImage(path, head, 0, {}, size);
         }},
        // At its own size (300 KiB): what one image lists is bounded by a count, what
        // it gives back by its size.
        {"mkdos-large-directory.img", "MKDOS: 1,600 walks of a directory of 12,000 files",
         [](const fs::path& path, std::uint64_t) {
             std::vector<volcat::test::MicrodosRecord> records;
             // 40 + 40 + 12,000 = 12,080 records, plus the zero entry counted in the head size
             // below.
             for (int i = 0; i < 40; ++i) records.push_back(volcat::test::MarkedDirectory(1, 0, L"A"));
             for (int i = 0; i < 40; ++i) records.push_back(volcat::test::MarkedDirectory(2, 1, L"B"));
             for (int i = 0; i < 12000; ++i) records.push_back({0, 2, L"F", 10, 1, 01000, 100});
             DiskBuilder head(0500 + 24 * (records.size() + 1));
             volcat::test::MkdosMarks(head);
             volcat::test::MicrodosCatalog(head, static_cast<std::uint16_t>(records.size()), records);
             return WriteImage(path, head, 0, {}, head.size());
         }},
        {"mkdos-self-nesting.img", "MKDOS of 65,535 entries with 14-letter names that holds itself",
         [](const fs::path& path, std::uint64_t size) {
             std::vector<volcat::test::MicrodosRecord> records(65535, {0, 0, L"ABCDEFGHIJ.KLM", 10, 1, 0, 1});
             // Only the first of the 65,535 identical records is replaced.
             records.front() = {2, 0, L"SELF", 0, 100, 0, 0};
             DiskBuilder head(0500 + 24 * (records.size() + 1));
             volcat::test::MkdosMarks(head);
             volcat::test::MicrodosCatalog(head, 65535, records);
             return WriteImage(path, head, 0, {}, size);
         }},
        {"andos-root-65535.dsk", "ANDOS root directory of 65,535 files",
         [](const fs::path& path, std::uint64_t size) {
             // 1536 + 32 * 65535 = 2,098,656 bytes of head; each 32-byte entry from 1536 gets the
             // text "F       BIN".
             DiskBuilder head(1536 + 32 * 65535);
             volcat::test::FatBootSector(head, "ANDOS  ").word(17, 65535).word(22, 1);
             for (std::size_t entry = 0; entry < 65535; ++entry) head.text(1536 + 32 * entry, "F       BIN");
             return WriteImage(path, head, 0, {}, size);
         }},
        {"andos-fat-4gib.dsk", "ANDOS FAT of almost 4 GiB in a sparse file that holds it",
         [](const fs::path& path, std::uint64_t) {
             DiskBuilder head(1024);
             volcat::test::FatBootSector(head, "ANDOS  ");
             // Bytes 0 and 1 are set after FatBootSector, so these values replace whatever it put
             // there.
             head.word(11, 0xFFFF).word(22, 0xFFFF).word(14, 0).byte(0, 0xF9).byte(1, 0xFF);
             // The size argument is ignored: 2 * 65535 * 65535 + 65535 * 32 = 8,591,769,570 bytes,
             // about 8 GiB, nearly all a hole.
             return WriteImage(path, head, 0, {}, 2 * 65535ull * 65535ull + 65535ull * 32);
         }},
    };
}

// The crafted bytes are put together in a child: the peak memory the kernel
// reports for volcat counts what its parent held when it was started.
bool WriteInChild(const Crafted& crafted, const fs::path& path, std::uint64_t size) {
    const pid_t child = ::fork();
    // The child leaves through _exit so that it runs no exit handlers and does not flush stdio
    // buffers it shares with the parent.
    if (child == 0) ::_exit(crafted.write(path, size) ? 0 : 1);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Success only on a normal exit with status 0; a child killed by a signal counts as failure.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

struct Measure {
    double seconds = 0;
    long peakKiB = 0;
    std::uint64_t outputBytes = 0;
    // Stays -1 when volcat did not exit normally.
    int exitCode = -1;
};

// Sums the apparent sizes of regular files under folder; errors are ignored, so a missing folder
// gives 0.
std::uint64_t TreeBytes(const fs::path& folder) {
    std::uint64_t bytes = 0;
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
        if (entry.is_regular_file(ignored)) bytes += entry.file_size(ignored);
    return bytes;
}

Measure Run(const fs::path& work, const std::vector<std::string>& arguments) {
    // The work folder is emptied before each run, so the output counted belongs to this run alone.
    fs::remove_all(work);
    fs::create_directories(work);
    std::vector<std::string> command = {VOLCAT_BENCH_VOLCAT};
    command.insert(command.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of command, which must outlive the spawn.
    for (std::string& argument : command) argv.push_back(argument.data());
    argv.push_back(nullptr);
    // Spawned rather than forked, so that the peak memory is volcat's own and not
    // this program's, which holds the crafted bytes.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addchdir_np(&actions, work.c_str());
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // The clock starts before the spawn, so process start-up is part of the time.
    const auto start = std::chrono::steady_clock::now();
    pid_t child = -1;
    ::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    Measure measure;
    measure.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // ru_maxrss is in kilobytes on Linux; main divides by 1024 for MiB.
    measure.peakKiB = usage.ru_maxrss;
    measure.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // stdout and stderr go to /dev/null, so only files volcat writes under work count, such as the
    // extract mode's out folder.
    measure.outputBytes = TreeBytes(work);
    return measure;
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t sizeMiB = 1024;
    fs::path folder = fs::temp_directory_path() / "volcat-crafted";
    // Arguments are read in pairs; unknown names are skipped, and a trailing lone argument is
    // ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size-mib") == 0) sizeMiB = std::stoull(argv[i + 1]);
        if (std::strcmp(argv[i], "--folder") == 0) folder = argv[i + 1];
    }
    std::printf("%-24s %-10s %9s %10s %12s %5s\n", "image", "mode", "seconds", "peak MiB", "output MiB", "exit");
    for (const Crafted& crafted : CraftedImages()) {
        const fs::path images = folder / "images";
        // The images folder is emptied for each crafted image, so every run sees that image alone.
        fs::remove_all(images);
        fs::create_directories(images);
        // The default of 1024 MiB asks for 1,073,741,824 bytes; some images ignore the size.
        if (!WriteInChild(crafted, images / crafted.name, sizeMiB * kMiB)) {
            std::fprintf(stderr, "cannot write %s\n", crafted.name.c_str());
            return 1;
        }
        const fs::path work = folder / "work";
        // All three modes read the same images folder; extraction writes into work/out, which Run
        // has just cleared.
        const std::pair<const char*, std::vector<std::string>> modes[] = {
            {"list", {images.string()}},
            {"csv", {"-c", images.string()}},
            {"extract", {"--extract", (work / "out").string(), images.string()}},
        };
        for (const auto& [mode, arguments] : modes) {
            const Measure measure = Run(work, arguments);
            std::printf("%-24s %-10s %9.2f %10.1f %12.1f %5d\n", crafted.name.c_str(), mode, measure.seconds,
                        measure.peakKiB / 1024.0, measure.outputBytes / double(kMiB), measure.exitCode);
            // Each row is flushed as soon as it is measured.
            std::fflush(stdout);
        }
    }
    // Reached only when every image was written; an early return leaves the folder in place.
    fs::remove_all(folder);
    return 0;
}
