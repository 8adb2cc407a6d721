// volcat_write_bench: adds files one run each to a disk of every format VOLCAT
// writes (each made with --new, made again when it is full) and prints the time per
// run beside a plain cp of the image followed by fsync: what any safe writer of a
// whole image must at least do. Target: within 3x of it.
//
//   volcat_write_bench [RUNS]      (1,000 by default)

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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
        fs::remove(folder / image);
        if (Run({VOLCAT_BENCH_VOLCAT, "--new", format, image}, folder, errors) != 0) {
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
            fs::remove(folder / image);
            if (Run({VOLCAT_BENCH_VOLCAT, "--new", format, image}, folder, errors) != 0) {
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
