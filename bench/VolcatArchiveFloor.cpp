// volcat_archive_floor: the least work any cataloguer of archives read through
// libarchive must do, for the archives benchmark to measure volcat --archives
// against. It reads every .zip below FOLDER once, from its first member to its
// last, and pulls every member's data through one 64 KiB buffer (a member cannot
// be skipped into: its catalogue lies inside its data). It keeps nothing.
//
//   volcat_archive_floor FOLDER

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Tally {
    long archives = 0;
    long members = 0;
    std::uint64_t bytes = 0;
};

bool ReadArchive(const fs::path& path, std::vector<char>& buffer, Tally& tally) {
    struct archive* reader = archive_read_new();
    archive_read_support_format_zip(reader);
    bool ok = archive_read_open_filename(reader, path.c_str(), 1 << 16) == ARCHIVE_OK;
    struct archive_entry* entry = nullptr;
    while (ok && archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        ++tally.members;
        for (la_ssize_t got; (got = archive_read_data(reader, buffer.data(), buffer.size())) != 0;) {
            if (got < 0) {
                ok = false;
                break;
            }
            tally.bytes += static_cast<std::uint64_t>(got);
        }
    }
    archive_read_free(reader);
    ++tally.archives;
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: volcat_archive_floor FOLDER\n");
        return 2;
    }
    std::vector<fs::path> archives;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(argv[1]))
        if (entry.is_regular_file() && entry.path().extension() == ".zip") archives.push_back(entry.path());
    std::sort(archives.begin(), archives.end());
    std::vector<char> buffer(1 << 16);
    Tally tally;
    for (const fs::path& archive : archives) {
        if (!ReadArchive(archive, buffer, tally)) {
            std::fprintf(stderr, "volcat_archive_floor: %s: cannot be read\n", archive.c_str());
            return 1;
        }
    }
    std::printf("%ld archives, %ld members, %llu bytes\n", tally.archives, tally.members,
                static_cast<unsigned long long>(tally.bytes));
    return 0;
}
