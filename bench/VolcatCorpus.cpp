// volcat_corpus: writes a deterministic corpus of BK disk images for the benchmark.
//
//   volcat_corpus --out FOLDER [--count N] [--hard-disks H] [--manifest FILE]
//
// N images (default 20000) of all nine formats spread over a tree of a few hundred
// folders, a few levels deep, with a few files beside them that are not images;
// H of the N (default N / 5000, at least 1) are hard disks of 100 MiB and more.
// Images are sparse files: only boot blocks and catalogues are written, so an
// 800 KiB floppy costs a block or two of disk space. The seed is fixed: the same
// arguments give the same corpus byte for byte. With --manifest, FILE tells what
// `volcat -r --extract` makes of the corpus, for the extraction floor program.

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "BkDisks.h"
#include "BkNames.h"
#include "ExtractionManifest.h"
#include "HardDisks.h"
#include "Random.h"

namespace {

using namespace volcat::bench;

constexpr std::uint64_t kSeed = 0x564F4C434154ull;  // "VOLCAT"
constexpr int kImagesPerFolder = 60;
constexpr int kDeepestFolder = 4;

struct Options {
    std::string out;
    long count = 20000;
    long hardDisks = -1;
    std::string manifest;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--out" && hasValue)
            options.out = argv[++i];
        else if (arg == "--count" && hasValue)
            options.count = std::strtol(argv[++i], nullptr, 10);
        else if (arg == "--hard-disks" && hasValue)
            options.hardDisks = std::strtol(argv[++i], nullptr, 10);
        else if (arg == "--manifest" && hasValue)
            options.manifest = argv[++i];
        else
            return false;
    }
    return !options.out.empty() && options.count > 0;
}

struct Folder {
    std::string path;
    int depth;
};

// Folders attach to a random earlier one that is not yet too deep, which gives a
// bushy tree like a collection sorted by hand.
std::vector<Folder> MakeFolders(Random& random, const std::string& root, int count) {
    std::vector<Folder> folders{{root, 0}};
    for (int serial = 1; serial < count; ++serial) {
        const Folder* parent = nullptr;
        do parent = &folders[random.Below(static_cast<std::uint32_t>(folders.size()))];
        while (parent->depth >= kDeepestFolder);
        folders.push_back({parent->path + "/" + HostFolderName(random, serial), parent->depth + 1});
    }
    return folders;
}

std::string ImageExtension(Random& random) {
    static const std::vector<std::string> kExtensions = {".dsk", ".dsk", ".dsk", ".DSK", ".img", ".img",
                                                         ".IMG", ".bkd", ".bkd", ".BKD", ".Dsk", ".Img"};
    return random.Pick(kExtensions);
}

bool Fail(const std::string& what) {
    std::fprintf(stderr, "volcat_corpus: %s: %s\n", what.c_str(), std::strerror(errno));
    return false;
}

bool WriteCorpus(const Options& options) {
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::exists(options.out, error) && !fs::is_empty(options.out, error)) {
        std::fprintf(stderr, "volcat_corpus: %s is not empty\n", options.out.c_str());
        return false;
    }
    Random master(kSeed);
    Random folderRandom = master.Fork();
    const int folderCount = std::max<int>(1, static_cast<int>(options.count / kImagesPerFolder));
    const std::vector<Folder> folders = MakeFolders(folderRandom, options.out, folderCount);
    for (const Folder& folder : folders)
        if (::mkdir(folder.path.c_str(), 0755) != 0 && errno != EEXIST) return Fail(folder.path);

    const long hardDisks =
        options.hardDisks >= 0 ? std::min(options.hardDisks, options.count) : std::max(1L, options.count / 5000);
    std::map<std::string, long> tally;
    long logicalDisks = 0;
    std::uint64_t apparentBytes = 0;
    ExtractionManifest manifest;
    for (long serial = 0; serial < options.count; ++serial) {
        Random random = master.Fork();
        const Folder& folder = folders[random.Below(static_cast<std::uint32_t>(folders.size()))];
        SparseImage image;
        std::uint64_t length = kFloppyBlocks * kBlock;
        std::string extension = ImageExtension(random);
        std::string kind;
        bool hasFormat = true;
        if (serial < hardDisks) {
            const auto hardKind = static_cast<HardDiskKind>(serial % kHardDiskKinds);
            HardDisk disk = BuildHardDisk(random, hardKind);
            image = std::move(disk.image);
            length = disk.length;
            extension = disk.extension;
            logicalDisks += disk.logicalDisks;
            kind = "hard disk";
        } else if (random.Percent(1)) {
            kind = "blank (Unknown)";
            hasFormat = false;
        } else if (random.Below(1000) < 3) {
            kind = "cut short (Read Error)";
            hasFormat = false;
            length = random.Between(1, 511);
        } else {
            const DiskFormat format = RandomFloppyFormat(random);
            image = BuildDisk(random, format, kFloppyBlocks, 2);
            kind = FormatName(format);
        }
        const std::string path = folder.path + "/" + HostImageName(random, static_cast<int>(serial), extension);
        if (!image.WriteFile(path, length)) return Fail(path);
        if (!options.manifest.empty() && hasFormat)
            manifest.AddImage(path.substr(options.out.size() + 1), image);
        ++tally[kind];
        apparentBytes += length;

        // Now and then a file beside the images that is not one.
        if (random.Percent(2)) {
            const std::string other = folder.path + "/" + HostOtherFileName(random, static_cast<int>(serial));
            SparseImage empty;
            if (!empty.WriteFile(other, random.Below(2000))) return Fail(other);
        }
    }

    std::printf("%ld images in %d folders under %s (%.1f GiB apparent)\n", options.count, folderCount,
                options.out.c_str(), static_cast<double>(apparentBytes) / (1024.0 * 1024 * 1024));
    for (const auto& [kind, count] : tally) std::printf("  %-24s %ld\n", kind.c_str(), count);
    std::printf("  logical disks in hard disks: %ld\n", logicalDisks);
    if (options.manifest.empty()) return true;
    if (!manifest.Write(options.manifest)) return Fail(options.manifest);
    std::printf("extraction manifest %s: %llu folders, %llu files, %.1f MiB\n", options.manifest.c_str(),
                static_cast<unsigned long long>(manifest.Folders()), static_cast<unsigned long long>(manifest.Files()),
                static_cast<double>(manifest.Bytes()) / (1024.0 * 1024));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        std::fprintf(stderr, "usage: volcat_corpus --out FOLDER [--count N] [--hard-disks H] [--manifest FILE]\n");
        return 2;
    }
    return WriteCorpus(options) ? 0 : 1;
}
