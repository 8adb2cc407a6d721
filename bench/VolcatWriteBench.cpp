// volcat_write_bench: adds files one run each to a disk of every format VOLCAT
// writes (each made with --new, or empty as its DOS keeps one where --new makes
// none; made again when it is full) and prints the time per
// run beside a plain cp of the image followed by fsync: what any safe writer of a
// whole image must at least do. Target: within 3x of it. Then, per format, 100
// files added in one run beside 100 runs of one file each; and a full disk with a
// hole after every other file squeezed, beside cp + fsync (target: within 3x).
//
//   volcat_write_bench [RUNS]      (1,000 by default)

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Runs program with arguments in folder, standard output and error into errors;
// answers the exit status (-1 for a signal).
int Run(const std::vector<std::string>& arguments, const fs::path& folder, const fs::path& errors) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        const int err = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(err, 1);
        ::dup2(err, 2);
        std::vector<char*> argv;
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The file's first line.
std::string Contents(const fs::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// VOLCAT makes no blank NORD disk (NORD's own Init leaves no name in block 0 for
// a reader to know it by): an empty one with NORD's name in block 0, 1,600 blocks,
// data from block 20, the catalogue copied to blocks 10-19.
void WriteEmptyNordDisk(const fs::path& path) {
    std::vector<char> disk(1600 * 512, '\0');
    const auto word = [&](std::size_t offset, unsigned value) {
        disk[offset] = static_cast<char>(value & 0377);
        disk[offset + 1] = static_cast<char>(value >> 8);
    };
    const std::string name = "NORD v2.11,";
    std::copy(name.begin(), name.end(), disk.begin() + 4);
    word(032, 20);
    word(044, 3);
    word(0400, 0123456);
    word(0466, 1600);
    word(0470, 20);
    word(0500 + 020, 20);
    std::copy(disk.begin(), disk.begin() + 10 * 512, disk.begin() + 10 * 512);
    std::ofstream(path, std::ios::binary).write(disk.data(), static_cast<std::streamsize>(disk.size()));
}

// A blank disk of format, as --new makes it (NORD's as above).
int MakeDisk(const std::string& format, const std::string& image, const fs::path& folder, const fs::path& errors) {
    fs::remove(folder / image);
    if (format != "NORD") return Run({VOLCAT_BENCH_VOLCAT, "--new", format, image}, folder, errors);
    WriteEmptyNordDisk(folder / image);
    return 0;
}

double Milliseconds(Clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// cp of the image and fsync of the copy: the floor of any safe writer.
double CopyMilliseconds(const std::string& image, const fs::path& folder, const fs::path& errors, int runs) {
    Clock::duration copying{};
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        Run({"cp", image, "copy.img"}, folder, errors);
        const int copy = ::open((folder / "copy.img").c_str(), O_RDONLY);
        ::fsync(copy);
        ::close(copy);
        copying += Clock::now() - start;
    }
    return Milliseconds(copying) / runs;
}

std::string HostName(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "H%03d.BIN", i);
    return name;
}

// 100 one-block host files: one run that adds them all beside a run for each.
void BenchManyFiles(const std::string& format, const fs::path& folder, const fs::path& errors) {
    constexpr int kFiles = 100;
    std::vector<std::string> names;
    for (int i = 0; i < kFiles; ++i) {
        names.push_back(HostName(i));
        std::ofstream(folder / names.back(), std::ios::binary) << std::string(100, static_cast<char>('a' + i % 26));
    }
    const std::string image = "many.img";
    if (MakeDisk(format, image, folder, errors) != 0) return;
    std::vector<std::string> all = {VOLCAT_BENCH_VOLCAT, "--add"};
    all.insert(all.end(), names.begin(), names.end());
    all.push_back(image);
    auto start = Clock::now();
    const int status = Run(all, folder, errors);
    const double oneRun = Milliseconds(Clock::now() - start);
    if (status != 0) {
        std::printf("%-8s one run of %d files failed: %s\n", format.c_str(), kFiles, Contents(errors).c_str());
        return;
    }
    MakeDisk(format, image, folder, errors);
    start = Clock::now();
    for (const std::string& name : names) Run({VOLCAT_BENCH_VOLCAT, "--add", name, image}, folder, errors);
    const double manyRuns = Milliseconds(Clock::now() - start);
    std::printf("%-8s %14.1f %16.1f %7.1fx\n", format.c_str(), oneRun, manyRuns, manyRuns / oneRun);
}

// A disk filled with 3-block files, every other one deleted: squeezed from the
// same start each time, beside cp + fsync.
void BenchSqueeze(const std::string& format, const fs::path& folder, const fs::path& errors, int runs) {
    const std::string image = "full.img";
    if (MakeDisk(format, image, folder, errors) != 0) return;
    std::ofstream(folder / "three.bin", std::ios::binary) << std::string(1500, 'x');
    int files = 0;
    while (files < 600 &&
           Run({VOLCAT_BENCH_VOLCAT, "--add", "three.bin", "--as", HostName(files), image}, folder, errors) == 0)
        ++files;
    for (int i = 0; i < files; i += 2) Run({VOLCAT_BENCH_VOLCAT, "--delete", "/" + HostName(i), image}, folder, errors);
    fs::copy_file(folder / image, folder / "holes.img", fs::copy_options::overwrite_existing);
    Clock::duration squeezing{};
    for (int i = 0; i < runs; ++i) {
        fs::copy_file(folder / "holes.img", folder / image, fs::copy_options::overwrite_existing);
        const auto start = Clock::now();
        const int status = Run({VOLCAT_BENCH_VOLCAT, "--squeeze", image}, folder, errors);
        squeezing += Clock::now() - start;
        if (status != 0) {
            std::printf("%-8s squeeze failed: %s\n", format.c_str(), Contents(errors).c_str());
            return;
        }
    }
    const double squeeze = Milliseconds(squeezing) / runs;
    const double floor = CopyMilliseconds(image, folder, errors, runs);
    std::printf("%-8s %6d %10d %14.2f %14.2f %6.2fx\n", format.c_str(), files, files / 2, squeeze, floor,
                squeeze / floor);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 1000;
    const fs::path folder = fs::temp_directory_path() / ("volcat-write-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path errors = folder / "errors.txt";
    {
        std::ofstream host(folder / "host.bin", std::ios::binary);
        for (int i = 0; i < 1500; ++i) host.put(static_cast<char>(i * 7));
    }
    std::printf("%-8s %8s %14s %14s %7s\n", "format", "runs", "volcat ms/run", "cp+fsync ms", "ratio");
    for (const std::string format : {"RT-11", "ANDOS", "MKDOS", "AO-DOS", "CSIDOS3", "NORD"}) {
        const std::string image = "disk.img";
        if (MakeDisk(format, image, folder, errors) != 0) {
            std::printf("%-8s no editor (%s)\n", format.c_str(), Contents(errors).c_str());
            continue;
        }
        Clock::duration adding{};
        int remade = 0;
        for (int i = 0; i < runs; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "F%04d.BIN", i % 10000);
            const auto start = Clock::now();
            const int status = Run({VOLCAT_BENCH_VOLCAT, "--add", "host.bin", "--as", name, image}, folder, errors);
            adding += Clock::now() - start;
            if (status == 0) continue;
            // Full: a fresh disk, and the run counted all the same.
            ++remade;
            if (MakeDisk(format, image, folder, errors) != 0) {
                std::printf("%-8s --new failed: %s\n", format.c_str(), Contents(errors).c_str());
                break;
            }
        }
        const double volcat = Milliseconds(adding) / runs;
        const double floor = CopyMilliseconds(image, folder, errors, runs);
        std::printf("%-8s %8d %14.2f %14.2f %6.2fx   (%d times made anew when full)\n", format.c_str(), runs, volcat,
                    floor, volcat / floor, remade);
    }
    std::printf("\n%-8s %14s %16s %8s\n", "format", "1 run, 100 ms", "100 runs, ms", "ratio");
    for (const std::string format : {"RT-11", "ANDOS", "MKDOS", "AO-DOS", "CSIDOS3", "NORD"})
        BenchManyFiles(format, folder, errors);
    const int squeezes = std::max(1, runs / 10);
    std::printf("\n%-8s %6s %10s %14s %14s %7s\n", "squeeze", "files", "holes", "volcat ms", "cp+fsync ms", "ratio");
    for (const std::string format : {"RT-11", "MKDOS", "AO-DOS", "NORD"}) BenchSqueeze(format, folder, errors, squeezes);
    fs::remove_all(folder);
    return 0;
}
