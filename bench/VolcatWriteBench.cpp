// volcat_write_bench: adds files one run each to a disk of every format VOLCAT
// writes (each made with --new, or empty as its DOS keeps one where --new makes
// none; made again when it is full) and prints the time per
// run beside a plain cp of the image followed by fsync: what any safe writer of a
// whole image must at least do. Target: within 3x of it.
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
        Clock::duration copying{};
        for (int i = 0; i < runs; ++i) {
            const auto start = Clock::now();
            Run({"cp", image, "copy.img"}, folder, errors);
            const int copy = ::open((folder / "copy.img").c_str(), O_RDONLY);
            ::fsync(copy);
            ::close(copy);
            copying += Clock::now() - start;
        }
        const double volcat = Milliseconds(adding) / runs;
        const double floor = Milliseconds(copying) / runs;
        std::printf("%-8s %8d %14.2f %14.2f %6.2fx   (%d times made anew when full)\n", format.c_str(), runs, volcat,
                    floor, volcat / floor, remade);
    }
    fs::remove_all(folder);
    return 0;
}
