// volcat_bench: times volcat -r against the floor program on a generated corpus.
//
//   volcat_bench [--count N] [--runs R] [--corpus FOLDER]
//                [--volcat PATH] [--floor PATH] [--generator PATH]
//   volcat_bench --extract [--count N] [--runs R] [--corpus FOLDER]
//                [--volcat PATH] [--extract-floor PATH] [--generator PATH]
//   volcat_bench --archives [--count N] [--runs R] [--corpus FOLDER]
//                [--volcat PATH] [--archive-floor PATH] [--generator PATH]
//
// Generates a corpus of N images and one of 2N (once: a corpus folder given from an
// earlier run is reused), then, with a warm cache (one warm-up run of each program
// first), runs the floor, volcat in list mode and volcat in CSV mode on both
// corpora R times each, all interleaved, and prints the medians of wall and CPU time, the ratios volcat/floor,
// volcat's peak memory and the ratio of the times for 2N and for N images. volcat
// writes its output files into a temporary working folder, emptied (and the file
// system synced) before every run. Figures only: nothing here passes or fails a
// build.
//
// With --extract it times volcat -r --extract DIR against the extraction floor on
// a corpus of N images (default 2000) that the generator writes with its
// extraction manifest: both make DIR afresh (the one of the run before is removed
// and the file system synced, untimed). Before the timed rounds it checks that
// volcat and the floor made the same tree: the same folders and files, bytes and
// times.
//
// With --archives it packs the files of every folder of an N-image and a 2N-image
// corpus (default 1000) into one .zip in that folder, once stored and once
// deflated, and times volcat --archives -r on both packed copies against volcat -r
// on the corpus unpacked, after checking that all three catalogue the same images,
// and against the archive floor, which only reads every member's data through
// libarchive.
//
// With --real-corpus SAMPLES it builds a corpus of real catalogues: N copies
// (default 3000) of the BK and RT-11 images found in SAMPLES (archives and other
// files left out) spread over 100 folders. The images are copied once into a
// temporary folder and every copy is a hard link to one of them, so the corpus
// costs a few MiB whatever N is (a reader opens a link like a file of its own).
// It then times the floor, volcat -r and volcat -r -c on it, interleaved, and
// prints the medians of wall and CPU time, the medians of the paired ratios
// volcat/floor (each round's volcat run over the same round's floor run), and
// what volcat writes: lines and bytes of the full list.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Options {
    bool extract = false;
    bool archives = false;
    bool startup = false;
    std::string samples;  // --real-corpus: the folder of real images copied into the corpus
    std::string image;  // --startup: the image whose listing is timed too
    long count = 0;  // 0: the mode's own default
    int runs = 5;
    std::string corpus;
    std::string volcat = VOLCAT_BENCH_VOLCAT;
    std::string floor = VOLCAT_BENCH_FLOOR;
    std::string extractFloor = VOLCAT_BENCH_EXTRACT_FLOOR;
    std::string archiveFloor = VOLCAT_BENCH_ARCHIVE_FLOOR;
    std::string generator = VOLCAT_BENCH_GENERATOR;
    std::string hello = VOLCAT_BENCH_HELLO;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--extract") {
            options.extract = true;
            continue;
        }
        if (arg == "--archives") {
            options.archives = true;
            continue;
        }
        if (arg == "--startup") {
            options.startup = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* value = argv[++i];
        if (arg == "--count")
            options.count = std::strtol(value, nullptr, 10);
        else if (arg == "--runs")
            options.runs = static_cast<int>(std::strtol(value, nullptr, 10));
        else if (arg == "--corpus")
            options.corpus = value;
        else if (arg == "--volcat")
            options.volcat = value;
        else if (arg == "--floor")
            options.floor = value;
        else if (arg == "--extract-floor")
            options.extractFloor = value;
        else if (arg == "--archive-floor")
            options.archiveFloor = value;
        else if (arg == "--generator")
            options.generator = value;
        else if (arg == "--image")
            options.image = value;
        else if (arg == "--real-corpus")
            options.samples = value;
        else
            return false;
    }
    if (options.count == 0)
        options.count = options.extract ? 2000 : options.archives ? 1000 : !options.samples.empty() ? 3000 : 20000;
    // A listing of real catalogues takes tens of milliseconds: more runs steady its median.
    if (!options.samples.empty() && options.runs == 5) options.runs = 21;
    // A start-up is a few milliseconds: many runs make its median steady.
    if (options.startup && options.runs == 5) options.runs = 301;
    return options.count > 0 && options.runs > 0;
}

struct Measure {
    double wall = 0;  // seconds
    double cpu = 0;   // user + system seconds
    long peakKiB = 0;
    int status = -1;
};

// Runs one program to its end in the given folder with its output thrown away.
Measure Run(const std::vector<std::string>& command, const std::string& folder) {
    std::vector<char*> argv;
    for (const std::string& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Measure measure;
    if (child < 0) return measure;
    int status = 0;
    rusage usage{};
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    measure.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    measure.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                  static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    measure.peakKiB = usage.ru_maxrss;
    measure.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return measure;
}

// Every run starts in an empty working folder, as the first catalogue of an
// archive does, with nothing left for the file system to write back. Otherwise a
// run would also pay for the kernel freeing and writing out the output files of
// the run before it (50 to 100 MB here), and how much of that falls into it would
// depend on the order of the runs.
void EmptyFolderAndSettle(const fs::path& folder) {
    std::error_code ignored;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ignored)) fs::remove_all(entry.path(), ignored);
    ::sync();
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Figures {
    double wall = 0;
    double cpu = 0;
    long peakKiB = 0;  // the largest of all runs
};

struct CorpusFigures {
    Figures floor;
    Figures list;
    Figures csv;
    Figures usage;
};

// Generates the corpus unless a finished one is already there; with a manifest
// path, also the extraction manifest.
bool EnsureCorpus(const Options& options, const fs::path& folder, long count, const fs::path& manifest = {}) {
    const fs::path done = folder.string() + ".complete";
    if (fs::exists(done)) {
        std::printf("reusing the corpus of %ld images in %s\n", count, folder.c_str());
        return true;
    }
    std::printf("generating %ld images into %s ...\n", count, folder.c_str());
    std::fflush(stdout);
    std::vector<std::string> command = {options.generator, "--out", folder.string(), "--count", std::to_string(count)};
    if (!manifest.empty()) command.insert(command.end(), {"--manifest", manifest.string()});
    const Measure made = Run(command, ".");
    if (made.status != 0) {
        std::fprintf(stderr, "volcat_bench: the corpus generator failed (status %d)\n", made.status);
        return false;
    }
    std::printf("  done in %.1f s\n", made.wall);
    std::ofstream(done) << count << "\n";
    return true;
}

// Times the four runs on both corpora. Round 0 warms the cache and is not
// counted; the later rounds interleave all eight runs, so that a slow spell of the
// machine hits every program and both corpora alike (the doubling ratio compares
// runs on the two corpora).
// A program the benchmark times, and its figures.
struct Subject {
    std::vector<std::string> command;
    Figures* figures;
    std::vector<double> walls{};
    std::vector<double> cpus{};
    // --usage ends with 3 when a disk of the corpus shows a problem, which is no failure.
    bool problemsAllowed = false;
};

// Runs every subject once a round, interleaved, in the working folder; round 0
// warms the cache and is not counted. prepare readies the working folder before
// each run; afterRound may end the rounds early with false.
bool TimeRounds(int runs, std::vector<Subject>& subjects, const fs::path& work,
                const std::function<void(int round, const Subject&)>& prepare,
                const std::function<bool(int round)>& afterRound) {
    for (int round = 0; round <= runs; ++round) {
        for (Subject& subject : subjects) {
            prepare(round, subject);
            const Measure measure = Run(subject.command, work.string());
            if (measure.status != 0 && !(subject.problemsAllowed && measure.status == 3)) {
                std::fprintf(stderr, "volcat_bench: %s ended with status %d\n", subject.command[0].c_str(),
                             measure.status);
                return false;
            }
            subject.figures->peakKiB = std::max(subject.figures->peakKiB, measure.peakKiB);
            if (round == 0) continue;
            subject.walls.push_back(measure.wall);
            subject.cpus.push_back(measure.cpu);
        }
        if (!afterRound(round)) return false;
    }
    for (Subject& subject : subjects) {
        subject.figures->wall = Median(subject.walls);
        subject.figures->cpu = Median(subject.cpus);
    }
    return true;
}

bool TimeCorpora(const Options& options, const fs::path& single, const fs::path& doubled, const fs::path& work,
                 CorpusFigures& n, CorpusFigures& n2) {
    std::vector<Subject> subjects;
    for (const auto& [corpus, figures] : {std::pair{&single, &n}, std::pair{&doubled, &n2}}) {
        subjects.push_back({{options.floor, corpus->string()}, &figures->floor});
        subjects.push_back({{options.volcat, "-r", corpus->string()}, &figures->list});
        subjects.push_back({{options.volcat, "-r", "-c", corpus->string()}, &figures->csv});
        subjects.push_back({{options.volcat, "--usage", "-r", corpus->string()}, &figures->usage, {}, {}, true});
    }
    return TimeRounds(
        options.runs, subjects, work, [&](int, const Subject&) { EmptyFolderAndSettle(work); },
        [](int) { return true; });
}

std::string CpuModel() {
    std::ifstream info("/proc/cpuinfo");
    for (std::string line; std::getline(info, line);)
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown CPU";
}

// The heading of the figures: what was timed, how, and on what machine.
void PrintHeading(const char* benchmark, int runs, const char* how) {
    utsname host{};
    ::uname(&host);
    std::printf("\n%s: medians of %d runs after one warm-up run, warm cache, %s\n", benchmark, runs, how);
    std::printf("machine: %s, %ld cores, %s %s\n\n", CpuModel().c_str(), ::sysconf(_SC_NPROCESSORS_ONLN), host.sysname,
                host.release);
}

// A table of figures: a header, then one row per program, the names in one column.
void PrintFigures(const std::vector<std::pair<const char*, const Figures*>>& rows) {
    int width = 0;
    for (const auto& [name, figures] : rows) width = std::max(width, static_cast<int>(std::strlen(name)));
    std::printf("  %-*s %9s %9s %11s\n", width, "", "wall s", "CPU s", "peak RSS");
    for (const auto& [name, g] : rows)
        std::printf("  %-*s %9.3f %9.3f %7.1f MiB\n", width, name, g->wall, g->cpu,
                    static_cast<double>(g->peakKiB) / 1024);
}

void PrintCorpus(const char* label, long count, const CorpusFigures& f) {
    std::printf("%s (%ld images)\n", label, count);
    PrintFigures({{"floor", &f.floor}, {"volcat list", &f.list}, {"volcat csv", &f.csv}, {"volcat --usage", &f.usage}});
    std::printf("  volcat/floor: list wall %.2fx CPU %.2fx; csv wall %.2fx CPU %.2fx\n", f.list.wall / f.floor.wall,
                f.list.cpu / f.floor.cpu, f.csv.wall / f.floor.wall, f.csv.cpu / f.floor.cpu);
    std::printf("  volcat --usage/list: wall %.2fx CPU %.2fx\n", f.usage.wall / f.list.wall, f.usage.cpu / f.list.cpu);
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

// ---------------------------------------------------------------- extraction

// What a tree holds, by path below its top: kind, length and time of everything in it.
struct TreeEntry {
    bool isFolder = false;
    std::uintmax_t size = 0;
    struct timespec time {};
};

std::map<std::string, TreeEntry> ReadTree(const fs::path& top) {
    std::map<std::string, TreeEntry> tree;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(top)) {
        struct stat status {};
        if (::lstat(entry.path().c_str(), &status) != 0) continue;
        tree[fs::relative(entry.path(), top).string()] = {S_ISDIR(status.st_mode),
                                                          static_cast<std::uintmax_t>(status.st_size), status.st_mtim};
    }
    return tree;
}

bool SameBytes(const fs::path& a, const fs::path& b) {
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    std::vector<char> x(1 << 16);
    std::vector<char> y(1 << 16);
    for (;;) {
        first.read(x.data(), static_cast<std::streamsize>(x.size()));
        second.read(y.data(), static_cast<std::streamsize>(y.size()));
        if (first.gcount() != second.gcount() || !std::equal(x.begin(), x.begin() + first.gcount(), y.begin()))
            return false;
        if (first.gcount() == 0) return true;
    }
}

// volcat's tree against the floor's: the same paths, kinds, lengths, bytes and times.
// The scanned folders keep the time they were made at, in both runs alike: a
// folder's time is compared only when one of the two is older than both runs.
bool SameTrees(const fs::path& volcatTree, const fs::path& floorTree, const struct timespec& runsStart) {
    const auto made = [&](const struct timespec& t) {
        return t.tv_sec > runsStart.tv_sec || (t.tv_sec == runsStart.tv_sec && t.tv_nsec >= runsStart.tv_nsec);
    };
    const std::map<std::string, TreeEntry> v = ReadTree(volcatTree);
    const std::map<std::string, TreeEntry> f = ReadTree(floorTree);
    int differences = 0;
    const auto differ = [&](const std::string& path, const char* what) {
        if (++differences <= 10) std::fprintf(stderr, "volcat_bench: %s: %s\n", path.c_str(), what);
    };
    for (const auto& [path, entry] : v) {
        const auto other = f.find(path);
        if (other == f.end()) {
            differ(path, "made by volcat only");
            continue;
        }
        const TreeEntry& o = other->second;
        const bool sameTime = entry.time.tv_sec == o.time.tv_sec && entry.time.tv_nsec == o.time.tv_nsec;
        if (entry.isFolder != o.isFolder)
            differ(path, "a folder in one tree, a file in the other");
        else if (!entry.isFolder && entry.size != o.size)
            differ(path, "lengths differ");
        else if (!sameTime && !(entry.isFolder && made(entry.time) && made(o.time)))
            differ(path, "times differ");
        else if (!entry.isFolder && !SameBytes(volcatTree / path, floorTree / path))
            differ(path, "bytes differ");
    }
    for (const auto& [path, entry] : f)
        if (!v.contains(path)) differ(path, "made by the floor only");
    if (differences > 0) std::fprintf(stderr, "volcat_bench: %d differences\n", differences);
    return differences == 0;
}

void RemoveAndSettle(const fs::path& tree) {
    std::error_code ignored;
    fs::remove_all(tree, ignored);
    ::sync();
}

struct ExtractionFigures {
    Figures floor;
    Figures volcat;
};

// Times the floor and volcat, interleaved, each making DIR afresh. Round 0 also
// checks that both make the same tree and is not counted.
bool TimeExtraction(const Options& options, const fs::path& corpus, const fs::path& manifest, const fs::path& work,
                    ExtractionFigures& figures) {
    const fs::path floorTree = work / "floor-tree";
    const fs::path volcatTree = work / "volcat-tree";
    std::vector<Subject> subjects = {
        {{options.extractFloor, corpus.string(), manifest.string(), floorTree.string()}, &figures.floor},
        {{options.volcat, "-r", "--extract", volcatTree.string(), corpus.string()}, &figures.volcat},
    };
    struct timespec runsStart {};
    ::clock_gettime(CLOCK_REALTIME, &runsStart);
    const bool timed = TimeRounds(
        options.runs, subjects, work,
        [&](int round, const Subject& subject) {
            // Both trees of the warm-up round stay side by side for the check.
            if (round == 0)
                RemoveAndSettle(subject.figures == &figures.floor ? floorTree : volcatTree);
            else
                EmptyFolderAndSettle(work);
        },
        [&](int round) {
            if (round > 0) return true;
            // Checked in a child: a child made later starts with a copy of the runner,
            // whose size would count in its peak memory.
            std::fflush(nullptr);
            const pid_t child = ::fork();
            if (child == 0) ::_exit(SameTrees(volcatTree, floorTree, runsStart) ? 0 : 1);
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            if (child < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
            std::printf("volcat's tree and the floor's are the same\n");
            return true;
        });
    return timed;
}

int ExtractionBench(const Options& options, const fs::path& base, const fs::path& work) {
    const fs::path corpus = base / ("extract-corpus-" + std::to_string(options.count));
    const fs::path manifest = corpus.string() + ".manifest";
    ExtractionFigures figures;
    if (!EnsureCorpus(options, corpus, options.count, manifest) ||
        !TimeExtraction(options, corpus, manifest, work, figures))
        return 1;
    // A file line: F, name, length, ...
    long files = 0;
    double bytes = 0;
    std::ifstream lines(manifest);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("F\t")) continue;
        ++files;
        const std::size_t lengthAt = line.find('\t', 2) + 1;
        bytes += std::strtod(line.c_str() + lengthAt, nullptr);
    }

    PrintHeading("volcat extraction benchmark", options.runs, "DIR made afresh in every run after a sync");
    std::printf("corpus: %ld images; %ld files, %.0f MiB extracted\n", options.count, files, bytes / (1024 * 1024));
    PrintFigures({{"floor", &figures.floor}, {"volcat --extract", &figures.volcat}});
    const double ratio = figures.volcat.wall / figures.floor.wall;
    std::printf("  volcat/floor: wall %.2fx CPU %.2fx\n", ratio, figures.volcat.cpu / figures.floor.cpu);
    std::printf("\ntargets: within 1.5x of the floor (wall): %s; peak memory under 16 MiB: %s\n", Verdict(ratio <= 1.5),
                Verdict(figures.volcat.peakKiB < 16 * 1024));
    return 0;
}


// ---------------------------------------------------------------- archives

// Packs the files of every folder of corpus into one zip in the same folder of
// packed, members in byte order of names, file times kept; subfolders stay
// folders. compression is libarchive's zip option: "store" or "deflate".
bool PackCorpus(const fs::path& corpus, const fs::path& packed, const std::string& compression) {
    std::vector<fs::path> folders = {corpus};
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(corpus))
        if (entry.is_directory()) folders.push_back(entry.path());
    std::vector<char> buffer(1 << 16);
    for (const fs::path& folder : folders) {
        const fs::path target = packed / fs::relative(folder, corpus);
        fs::create_directories(target);
        std::vector<fs::path> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (entry.is_regular_file()) files.push_back(entry.path());
        if (files.empty()) continue;
        std::sort(files.begin(), files.end());
        struct archive* zip = archive_write_new();
        archive_write_set_format_zip(zip);
        archive_write_set_options(zip, ("zip:compression=" + compression).c_str());
        bool ok = archive_write_open_filename(zip, (target / "files.zip").c_str()) == ARCHIVE_OK;
        for (const fs::path& file : files) {
            if (!ok) break;
            struct stat status {};
            const int in = ::open(file.c_str(), O_RDONLY);
            ok = in >= 0 && ::fstat(in, &status) == 0;
            struct archive_entry* entry = archive_entry_new();
            archive_entry_copy_pathname(entry, file.filename().c_str());
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_perm(entry, 0644);
            archive_entry_set_size(entry, status.st_size);
            archive_entry_set_mtime(entry, status.st_mtim.tv_sec, 0);
            ok = ok && archive_write_header(zip, entry) == ARCHIVE_OK;
            archive_entry_free(entry);
            for (ssize_t got = 0; ok && (got = ::read(in, buffer.data(), buffer.size())) > 0;)
                ok = archive_write_data(zip, buffer.data(), static_cast<std::size_t>(got)) == got;
            if (in >= 0) ::close(in);
        }
        ok = archive_write_close(zip) == ARCHIVE_OK && ok;
        if (!ok) std::fprintf(stderr, "volcat_bench: packing %s: %s\n", folder.c_str(), archive_error_string(zip));
        archive_write_free(zip);
        if (!ok) return false;
    }
    return true;
}

bool EnsurePacked(const fs::path& corpus, const fs::path& packed, const std::string& compression) {
    const fs::path done = packed.string() + ".complete";
    if (fs::exists(done)) return true;
    std::printf("packing %s into %s (%s) ...\n", corpus.c_str(), packed.c_str(), compression.c_str());
    std::fflush(stdout);
    const auto start = std::chrono::steady_clock::now();
    std::error_code ignored;
    fs::remove_all(packed, ignored);
    if (!PackCorpus(corpus, packed, compression)) return false;
    std::printf("  done in %.1f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::ofstream(done) << compression << "\n";
    return true;
}

// How many images a run catalogued: the per-image lines of its short list (the
// separator before each image's name).
long ImagesListed(const Options& options, const std::vector<std::string>& arguments, const fs::path& work) {
    EmptyFolderAndSettle(work);
    std::vector<std::string> command = {options.volcat};
    command.insert(command.end(), arguments.begin(), arguments.end());
    if (Run(command, work.string()).status != 0) return -1;
    std::ifstream text(work / "Files.txt", std::ios::binary);
    long images = 0;
    for (std::string line; std::getline(text, line);)
        if (line.starts_with("-----")) ++images;
    return images;
}

struct ArchiveFigures {
    Figures unpacked;
    Figures stored;
    Figures deflated;
    Figures storedFloor;
    Figures deflatedFloor;
    long images = 0;
};

int ArchivesBench(const Options& options, const fs::path& base, const fs::path& work) {
    const long counts[] = {options.count, 2 * options.count};
    ArchiveFigures figures[2];
    std::vector<Subject> subjects;
    for (int size = 0; size < 2; ++size) {
        const fs::path corpus = base / ("corpus-" + std::to_string(counts[size]));
        const fs::path stored = base / ("zip-stored-" + std::to_string(counts[size]));
        const fs::path deflated = base / ("zip-deflated-" + std::to_string(counts[size]));
        if (!EnsureCorpus(options, corpus, counts[size]) || !EnsurePacked(corpus, stored, "store") ||
            !EnsurePacked(corpus, deflated, "deflate"))
            return 1;
        const long unpackedImages = ImagesListed(options, {"-r", corpus.string()}, work);
        const long storedImages = ImagesListed(options, {"--archives", "-r", stored.string()}, work);
        const long deflatedImages = ImagesListed(options, {"--archives", "-r", deflated.string()}, work);
        std::printf("images catalogued: unpacked %ld, stored zips %ld, deflated zips %ld\n", unpackedImages,
                    storedImages, deflatedImages);
        if (unpackedImages <= 0 || storedImages != unpackedImages || deflatedImages != unpackedImages) {
            std::fprintf(stderr, "volcat_bench: the packed corpus is not catalogued like the unpacked one\n");
            return 1;
        }
        figures[size].images = unpackedImages;
        subjects.push_back({{options.volcat, "-r", corpus.string()}, &figures[size].unpacked});
        subjects.push_back({{options.volcat, "--archives", "-r", stored.string()}, &figures[size].stored});
        subjects.push_back({{options.volcat, "--archives", "-r", deflated.string()}, &figures[size].deflated});
        subjects.push_back({{options.archiveFloor, stored.string()}, &figures[size].storedFloor});
        subjects.push_back({{options.archiveFloor, deflated.string()}, &figures[size].deflatedFloor});
    }
    if (!TimeRounds(
            options.runs, subjects, work, [&](int, const Subject&) { EmptyFolderAndSettle(work); },
            [](int) { return true; }))
        return 1;

    PrintHeading("volcat archives benchmark", options.runs, "every run in an empty working folder after a sync");
    bool timeMet = true;
    long peak = 0;
    for (int size = 0; size < 2; ++size) {
        const ArchiveFigures& f = figures[size];
        std::printf("corpus of %ld images (%ld catalogued), one zip per folder\n", counts[size], f.images);
        PrintFigures({{"volcat -r (unpacked)", &f.unpacked},
                      {"--archives -r (stored)", &f.stored},
                      {"--archives -r (deflated)", &f.deflated},
                      {"archive floor (stored)", &f.storedFloor},
                      {"archive floor (deflated)", &f.deflatedFloor}});
        const double storedRatio = f.stored.wall / f.unpacked.wall;
        const double deflatedRatio = f.deflated.wall / f.unpacked.wall;
        std::printf("  archives/unpacked: stored wall %.2fx CPU %.2fx; deflated wall %.2fx CPU %.2fx\n", storedRatio,
                    f.stored.cpu / f.unpacked.cpu, deflatedRatio, f.deflated.cpu / f.unpacked.cpu);
        std::printf("  archives/archive floor: stored wall %.2fx CPU %.2fx; deflated wall %.2fx CPU %.2fx\n",
                    f.stored.wall / f.storedFloor.wall, f.stored.cpu / f.storedFloor.cpu,
                    f.deflated.wall / f.deflatedFloor.wall, f.deflated.cpu / f.deflatedFloor.cpu);
        timeMet = timeMet && storedRatio <= 3 && deflatedRatio <= 3;
        peak = std::max({peak, f.stored.peakKiB, f.deflated.peakKiB});
    }
    std::printf("\ntargets: within 3x of the unpacked run (wall, both sizes): %s; peak memory under 64 MiB: %s "
                "(%.1f MiB)\n",
                Verdict(timeMet), Verdict(peak < 64 * 1024), static_cast<double>(peak) / 1024);
    return 0;
}


// ---------------------------------------------------------------- real catalogues

constexpr int kRealCorpusFolders = 100;

// The images of the samples folder, by name: files with an image extension only.
std::vector<fs::path> SampleImages(const fs::path& samples) {
    std::vector<fs::path> images;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(samples, error)) {
        if (!entry.is_regular_file()) continue;
        std::string extension = entry.path().extension().string();
        for (char& c : extension)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (extension == ".img" || extension == ".bkd" || extension == ".dsk" || extension == ".hdi")
            images.push_back(entry.path());
    }
    std::sort(images.begin(), images.end());
    return images;
}

// Lays out count copies of the images over the folders of corpus: copy i of
// image i % images in folder i % folders, named by its number and the image's name.
bool BuildRealCorpus(const std::vector<fs::path>& images, long count, const fs::path& corpus) {
    const fs::path originals = corpus / "originals";
    fs::create_directories(originals);
    std::error_code error;
    for (const fs::path& image : images) {
        fs::copy_file(image, originals / image.filename(), fs::copy_options::overwrite_existing, error);
        if (error) {
            std::fprintf(stderr, "volcat_bench: copying %s: %s\n", image.c_str(), error.message().c_str());
            return false;
        }
    }
    const fs::path tree = corpus / "tree";
    const long folders = std::min<long>(kRealCorpusFolders, count);
    for (long i = 0; i < count; ++i) {
        const fs::path& image = images[static_cast<std::size_t>(i) % images.size()];
        char folderName[16];
        char prefix[16];
        std::snprintf(folderName, sizeof folderName, "disks%03ld", i % folders);
        std::snprintf(prefix, sizeof prefix, "%05ld-", i);
        const fs::path folder = tree / folderName;
        fs::create_directories(folder);
        const fs::path copy = folder / (prefix + image.filename().string());
        fs::create_hard_link(originals / image.filename(), copy, error);
        if (error) fs::copy_file(originals / image.filename(), copy, error);
        if (error) {
            std::fprintf(stderr, "volcat_bench: making %s: %s\n", copy.c_str(), error.message().c_str());
            return false;
        }
    }
    return true;
}

// The median of each round's time of one subject over the same round's of another.
double MedianRatio(const std::vector<double>& over, const std::vector<double>& under) {
    std::vector<double> ratios;
    for (std::size_t i = 0; i < over.size() && i < under.size(); ++i) ratios.push_back(over[i] / under[i]);
    return ratios.empty() ? 0 : Median(ratios);
}

int RealCatalogueBench(const Options& options, const fs::path& base, const fs::path& work) {
    const std::vector<fs::path> images = SampleImages(options.samples);
    if (images.empty()) {
        std::fprintf(stderr, "volcat_bench: no disk images in %s\n", options.samples.c_str());
        return 1;
    }
    const fs::path corpus = base / ("real-" + std::to_string(options.count));
    const fs::path done = corpus.string() + ".complete";
    if (fs::exists(done)) {
        std::printf("reusing the corpus of %ld real images in %s\n", options.count, corpus.c_str());
    } else {
        std::printf("copying %zu sample images %ld times into %s ...\n", images.size(), options.count, corpus.c_str());
        std::fflush(stdout);
        std::error_code ignored;
        fs::remove_all(corpus, ignored);
        if (!BuildRealCorpus(images, options.count, corpus)) return 1;
        std::ofstream(done) << options.count << "\n";
    }
    const fs::path tree = corpus / "tree";

    // What each mode writes, from runs outside the timed rounds: the floor that
    // writes lists writes as many bytes into files of the same names.
    struct Written {
        std::vector<std::string> floorArguments;
        std::uintmax_t bytes = 0;
    };
    const auto measureWritten = [&](const std::vector<std::string>& command, Written& written) {
        EmptyFolderAndSettle(work);
        if (Run(command, work.string()).status != 0) return false;
        std::error_code error;
        for (const fs::directory_entry& entry : fs::directory_iterator(work, error)) {
            const std::uintmax_t size = entry.file_size(error);
            written.floorArguments.insert(written.floorArguments.end(),
                                          {"--write", entry.path().filename().string(), std::to_string(size)});
            written.bytes += size;
        }
        return !error;
    };
    Written listWritten;
    Written csvWritten;
    if (!measureWritten({options.volcat, "-r", tree.string()}, listWritten) ||
        !measureWritten({options.volcat, "-r", "-c", tree.string()}, csvWritten)) {
        std::fprintf(stderr, "volcat_bench: volcat -r failed on the corpus\n");
        return 1;
    }
    EmptyFolderAndSettle(work);
    Run({options.volcat, "-r", tree.string()}, work.string());
    long lines = 0;
    std::ifstream list(work / "Files.lst", std::ios::binary);
    for (std::string line; std::getline(list, line);) ++lines;
    std::error_code ignored;
    const auto listBytes = fs::file_size(work / "Files.lst", ignored);
    const auto textBytes = fs::file_size(work / "Files.txt", ignored);

    const auto floorWriting = [&](const Written& written) {
        std::vector<std::string> command = {options.floor};
        command.insert(command.end(), written.floorArguments.begin(), written.floorArguments.end());
        command.push_back(tree.string());
        return command;
    };
    Figures floor;
    Figures floorWithList;
    Figures floorWithCsv;
    Figures listing;
    Figures csv;
    std::vector<Subject> subjects = {
        {{options.floor, tree.string()}, &floor},
        {{options.volcat, "-r", tree.string()}, &listing},
        {{options.volcat, "-r", "-c", tree.string()}, &csv},
        {floorWriting(listWritten), &floorWithList},
        {floorWriting(csvWritten), &floorWithCsv},
    };
    if (!TimeRounds(
            options.runs, subjects, work, [&](int, const Subject&) { EmptyFolderAndSettle(work); },
            [](int) { return true; }))
        return 1;

    PrintHeading("volcat real-catalogue benchmark", options.runs, "every run in an empty working folder after a sync");
    std::printf("corpus: %ld copies of %zu real images in %ld folders; full list %ld lines, %.1f MB (short list "
                "%.1f MB)\n",
                options.count, images.size(), std::min<long>(kRealCorpusFolders, options.count), lines,
                static_cast<double>(listBytes) / 1e6, static_cast<double>(textBytes) / 1e6);
    PrintFigures({{"floor", &floor},
                  {"volcat -r", &listing},
                  {"volcat -r -c", &csv},
                  {"floor + lists written", &floorWithList},
                  {"floor + table written", &floorWithCsv}});
    const double listRatio = MedianRatio(subjects[1].walls, subjects[0].walls);
    const double csvRatio = MedianRatio(subjects[2].walls, subjects[0].walls);
    std::printf("  volcat/floor, medians of paired runs: list wall %.2fx CPU %.2fx; csv wall %.2fx CPU %.2fx\n",
                listRatio, MedianRatio(subjects[1].cpus, subjects[0].cpus), csvRatio,
                MedianRatio(subjects[2].cpus, subjects[0].cpus));
    std::printf("  floor writing the same bytes (%.1f MB list mode, %.1f MB CSV mode) over the floor: wall %.2fx "
                "and %.2fx\n",
                static_cast<double>(listWritten.bytes) / 1e6, static_cast<double>(csvWritten.bytes) / 1e6,
                MedianRatio(subjects[3].walls, subjects[0].walls), MedianRatio(subjects[4].walls, subjects[0].walls));
    std::printf("  volcat over the floor writing the same bytes: list wall %.2fx CPU %.2fx; csv wall %.2fx CPU %.2fx\n",
                MedianRatio(subjects[1].walls, subjects[3].walls), MedianRatio(subjects[1].cpus, subjects[3].cpus),
                MedianRatio(subjects[2].walls, subjects[4].walls), MedianRatio(subjects[2].cpus, subjects[4].cpus));
    std::printf("\ntargets: within 1.5x of the floor (wall, both modes): %s\n",
                Verdict(listRatio <= 1.5 && csvRatio <= 1.5));
    return 0;
}

}  // namespace

// Start-up: a C++ hello world built by the same compiler, `volcat --version` and,
// given --image, the listing of that one image (into two lists in the working
// folder, which the runs after the first replace), all interleaved.
int StartupBench(const Options& options, const fs::path& work) {
    struct Subject {
        std::string name;
        std::vector<std::string> command;
        std::vector<double> walls = {};
        std::vector<double> cpus = {};
    };
    std::vector<Subject> subjects = {{"hello world", {options.hello}}, {"volcat --version", {options.volcat, "--version"}}};
    if (!options.image.empty())
        subjects.push_back({"volcat IMAGE", {options.volcat, fs::absolute(options.image).string(), "-l", "out.lst", "-t", "out.txt"}});
    for (int round = -1; round < options.runs; ++round) {
        for (Subject& subject : subjects) {
            const Measure measure = Run(subject.command, work.string());
            if (measure.status != 0) {
                std::fprintf(stderr, "%s exited with %d\n", subject.name.c_str(), measure.status);
                return 1;
            }
            // Round -1 warms the cache.
            if (round < 0) continue;
            subject.walls.push_back(measure.wall);
            subject.cpus.push_back(measure.cpu);
        }
    }
    const double helloWall = Median(subjects[0].walls);
    const double helloCpu = Median(subjects[0].cpus);
    std::printf("start-up, medians of %d runs (wall and CPU, and their ratios to the hello world)\n", options.runs);
    for (const Subject& subject : subjects) {
        const double wall = Median(subject.walls);
        const double cpu = Median(subject.cpus);
        std::printf("%-18s %7.2f ms %7.2f ms  %5.2fx %5.2fx\n", subject.name.c_str(), wall * 1e3, cpu * 1e3,
                    wall / helloWall, helloCpu > 0 ? cpu / helloCpu : 0.0);
    }
    return 0;
}

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr,
                     "usage: volcat_bench [--count N] [--runs R] [--corpus FOLDER] [--volcat PATH] [--floor PATH] "
                     "[--generator PATH]\n"
                     "       volcat_bench --extract [--count N] [--runs R] [--corpus FOLDER] [--volcat PATH] "
                     "[--extract-floor PATH] [--generator PATH]\n"
                     "       volcat_bench --archives [--count N] [--runs R] [--corpus FOLDER] [--volcat PATH] "
                     "[--archive-floor PATH] [--generator PATH]\n"
                     "       volcat_bench --startup [--runs R] [--image FILE] [--volcat PATH]\n"
                     "       volcat_bench --real-corpus SAMPLES [--count N] [--runs R] [--corpus FOLDER] [--volcat PATH] "
                     "[--floor PATH]\n");
        return 2;
    }
    if (options.startup) {
        std::string startupTemplate = (fs::temp_directory_path() / "volcat-startup.XXXXXX").string();
        if (!::mkdtemp(startupTemplate.data())) return 1;
        const int status = StartupBench(options, startupTemplate);
        std::error_code ignored;
        fs::remove_all(startupTemplate, ignored);
        return status;
    }
    const bool temporaryCorpus = options.corpus.empty();
    std::string corpusTemplate = (fs::temp_directory_path() / "volcat-corpus.XXXXXX").string();
    std::string workTemplate = (fs::temp_directory_path() / "volcat-bench.XXXXXX").string();
    if (temporaryCorpus && !::mkdtemp(corpusTemplate.data())) return 1;
    if (!::mkdtemp(workTemplate.data())) return 1;
    const fs::path base = fs::absolute(temporaryCorpus ? corpusTemplate : options.corpus);
    const fs::path work = workTemplate;
    fs::create_directories(base);
    if (options.extract || options.archives || !options.samples.empty()) {
        const int status = options.extract    ? ExtractionBench(options, base, work)
                           : options.archives ? ArchivesBench(options, base, work)
                                              : RealCatalogueBench(options, base, work);
        std::error_code ignored;
        fs::remove_all(work, ignored);
        if (temporaryCorpus) fs::remove_all(base, ignored);
        return status;
    }

    const long single = options.count;
    const long doubled = 2 * options.count;
    const fs::path singleCorpus = base / ("corpus-" + std::to_string(single));
    const fs::path doubledCorpus = base / ("corpus-" + std::to_string(doubled));
    CorpusFigures n;
    CorpusFigures n2;
    const bool ok = EnsureCorpus(options, singleCorpus, single) && EnsureCorpus(options, doubledCorpus, doubled) &&
                    TimeCorpora(options, singleCorpus, doubledCorpus, work, n, n2);

    std::error_code ignored;
    fs::remove_all(work, ignored);
    if (temporaryCorpus) fs::remove_all(base, ignored);
    if (!ok) return 1;

    PrintHeading("volcat benchmark", options.runs, "every run in an empty working folder after a sync");
    PrintCorpus("corpus N", single, n);
    PrintCorpus("corpus 2N", doubled, n2);

    const double listDoubling = n2.list.wall / n.list.wall;
    const double csvDoubling = n2.csv.wall / n.csv.wall;
    const double floorDoubling = n2.floor.wall / n.floor.wall;
    std::printf("\ndoubling: time(2N)/time(N): volcat list %.2f (CPU %.2f), volcat csv %.2f (CPU %.2f), floor %.2f\n",
                listDoubling, n2.list.cpu / n.list.cpu, csvDoubling, n2.csv.cpu / n.csv.cpu, floorDoubling);
    const long peak = std::max({n.list.peakKiB, n.csv.peakKiB, n2.list.peakKiB, n2.csv.peakKiB});
    std::printf("volcat peak memory: %.1f MiB (N: %.1f MiB, 2N: %.1f MiB)\n", static_cast<double>(peak) / 1024,
                static_cast<double>(std::max(n.list.peakKiB, n.csv.peakKiB)) / 1024,
                static_cast<double>(std::max(n2.list.peakKiB, n2.csv.peakKiB)) / 1024);

    const auto within = [](const CorpusFigures& f) {
        return f.list.wall <= 2 * f.floor.wall && f.csv.wall <= 2 * f.floor.wall;
    };
    // A bigger tree costs the file system itself a little more than twice (more
    // directory entries and inodes to look up); volcat meets the doubling target when
    // it grows no faster than linearly or than the floor does.
    const double allowedDoubling = std::max(2.0, floorDoubling);
    std::printf(
        "\ntargets: within 2.0x of the floor (wall, both modes): %s; peak memory under 16 MiB: %s; "
        "doubling at most doubles the time (limit %.2f): %s\n",
        Verdict(within(n) && within(n2)), Verdict(peak < 16 * 1024), allowedDoubling,
        Verdict(listDoubling <= allowedDoubling && csvDoubling <= allowedDoubling));
    return 0;
}
