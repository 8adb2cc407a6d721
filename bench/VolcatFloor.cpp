// volcat_floor: the least work any cataloguer of a folder tree must do, for the
// benchmark to measure volcat against. It walks the tree exactly as volcat -r does
// (names in byte order, a folder's files before its subfolders, depth first) and
// for every file with an image extension only opens it and reads its first 8 KiB.
//
//   volcat_floor [--write NAME BYTES]... FOLDER
//
// With --write it then also writes BYTES bytes of text into NAME in the current
// folder, as volcat writes a list: into a new temporary file beside it, 128 KiB at
// a time, renamed over NAME at the end. A cataloguer has to write its lists, so
// the walk with the lists' bytes written is the least any cataloguer can take.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kReadSize = 8 * 1024;
constexpr std::array<std::string_view, 4> kImageExtensions = {".img", ".bkd", ".dsk", ".hdi"};

struct Tally {
    long images = 0;
    long folders = 0;
    std::uint64_t bytes = 0;
};

bool IsImageName(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string extension(name.substr(dot));
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return std::find(kImageExtensions.begin(), kImageExtensions.end(), extension) != kImageExtensions.end();
}

void ReadHead(const std::string& path, Tally& tally) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return;
    static std::array<char, kReadSize> buffer;
    std::size_t done = 0;
    while (done < buffer.size()) {
        const ssize_t got = ::read(descriptor, buffer.data() + done, buffer.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    ::close(descriptor);
    ++tally.images;
    tally.bytes += done;
}

void Walk(const std::string& folder, Tally& tally) {
    ++tally.folders;
    DIR* directory = ::opendir(folder.c_str());
    if (!directory) return;
    struct Entry {
        std::string name;
        bool isFolder;
    };
    std::vector<Entry> entries;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat status {};
            isFolder = ::stat((folder + "/" + entry->d_name).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
        }
        entries.push_back({entry->d_name, isFolder});
    }
    ::closedir(directory);
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    std::vector<std::string> subfolders;
    for (const Entry& entry : entries) {
        const std::string path = folder + "/" + entry.name;
        if (entry.isFolder)
            subfolders.push_back(path);
        else if (IsImageName(entry.name))
            ReadHead(path, tally);
    }
    for (const std::string& subfolder : subfolders) Walk(subfolder, tally);
}

struct ListToWrite {
    std::string name;
    std::uint64_t bytes = 0;
};

// Writes list.bytes bytes of text lines into a temporary file and renames it over list.name.
bool WriteList(const ListToWrite& list) {
    static std::array<char, 128 * 1024> buffer = [] {
        std::array<char, 128 * 1024> text{};
        constexpr std::string_view kLine = "GAME    .BIN   01000   12345    25   /DISKS/GAMES  MKDOS   No\r\n";
        for (std::size_t i = 0; i < text.size(); ++i) text[i] = kLine[i % kLine.size()];
        return text;
    }();
    std::string temporary = "." + list.name + ".XXXXXX";
    const int descriptor = ::mkstemp(temporary.data());
    if (descriptor < 0) return false;
    bool written = ::fchmod(descriptor, 0644) == 0;
    for (std::uint64_t done = 0; written && done < list.bytes;) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), list.bytes - done));
        const ssize_t put = ::write(descriptor, buffer.data(), size);
        if (put < 0 && errno == EINTR) continue;
        written = put > 0;
        if (written) done += static_cast<std::uint64_t>(put);
    }
    written = ::close(descriptor) == 0 && written;
    if (written && ::rename(temporary.c_str(), list.name.c_str()) == 0) return true;
    ::unlink(temporary.c_str());
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<ListToWrite> lists;
    int next = 1;
    while (next + 2 < argc && std::strcmp(argv[next], "--write") == 0) {
        lists.push_back({argv[next + 1], std::strtoull(argv[next + 2], nullptr, 10)});
        next += 3;
    }
    if (next != argc - 1) {
        std::fprintf(stderr, "usage: volcat_floor [--write NAME BYTES]... FOLDER\n");
        return 2;
    }
    Tally tally;
    Walk(argv[next], tally);
    for (const ListToWrite& list : lists) {
        if (!WriteList(list)) {
            std::fprintf(stderr, "volcat_floor: %s: cannot be written\n", list.name.c_str());
            return 1;
        }
    }
    std::printf("%ld images in %ld folders, %llu bytes read\n", tally.images, tally.folders,
                static_cast<unsigned long long>(tally.bytes));
    return 0;
}
