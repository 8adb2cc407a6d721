// volcat_extract_floor: the least work any extraction of the corpus must do, for
// the benchmark to measure `volcat -r --extract DIR` against. It reads no
// catalogue: the corpus generator's manifest says which folders and files volcat
// makes, in volcat's order, and where each file's bytes lie. The floor makes the
// same folders and files (exclusive creates, relative to open folders, no link
// followed), copies the same bytes with plain reads and writes through one
// 64 KiB buffer, and sets the same times.
//
//   volcat_extract_floor CORPUS MANIFEST DIR
//
// DIR is made; it must not exist yet.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "volcat_extract_floor: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(1);
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (;;) {
        const std::size_t tab = line.find('\t');
        fields.push_back(line.substr(0, tab));
        if (tab == std::string_view::npos) return fields;
        line.remove_prefix(tab + 1);
    }
}

std::int64_t Number(std::string_view text) { return std::strtoll(std::string(text).c_str(), nullptr, 10); }

struct OpenFolder {
    int descriptor;
    bool takesTime;
    struct timespec time;  // the time of the image it was made for
};

class Floor {
public:
    Floor(int corpus, int top) : corpus_(corpus) { folders_.push_back({top, false, {}}); }

    void Image(std::string_view path) {
        if (image_ >= 0) ::close(image_);
        image_ = ::openat(corpus_, std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
        struct stat status {};
        if (image_ < 0 || ::fstat(image_, &status) != 0) Fail(std::string(path));
        imageTime_ = status.st_mtim;
    }

    void Folder(std::size_t depth, std::string_view name, bool imageTime) {
        CloseFolders(depth);
        const std::string text(name);
        if (::mkdirat(folders_.back().descriptor, text.c_str(), 0777) != 0) Fail(text);
        const int descriptor = ::openat(folders_.back().descriptor, text.c_str(),
                                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (descriptor < 0) Fail(text);
        folders_.push_back({descriptor, imageTime, imageTime_});
    }

    void File(std::string_view name, std::uint64_t length, std::string_view time, bool inverted, std::int64_t offset) {
        const std::string text(name);
        const int file = ::openat(folders_.back().descriptor, text.c_str(),
                                  O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (file < 0) Fail(text);
        for (std::uint64_t done = 0; done < length;) {
            const std::size_t ask = static_cast<std::size_t>(std::min<std::uint64_t>(length - done, buffer_.size()));
            const ssize_t got = ::pread(image_, buffer_.data(), ask, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) Fail(text);
            if (got == 0) break;  // the image file ends
            if (inverted)
                for (ssize_t i = 0; i < got; ++i) buffer_[i] = static_cast<std::uint8_t>(~buffer_[i]);
            WriteAll(file, static_cast<std::size_t>(got), text);
            done += static_cast<std::uint64_t>(got);
        }
        const struct timespec when = time == "i" ? imageTime_ : timespec{static_cast<time_t>(Number(time)), 0};
        const struct timespec times[2] = {when, when};
        if (::futimens(file, times) != 0 || ::close(file) != 0) Fail(text);
    }

    // Closes the folders deeper than depth - 1, setting their image's time on those
    // that take it.
    void CloseFolders(std::size_t depth) {
        while (folders_.size() > depth) {
            const OpenFolder folder = folders_.back();
            if (folder.takesTime) {
                const struct timespec times[2] = {folder.time, folder.time};
                if (::futimens(folder.descriptor, times) != 0) Fail("folder time");
            }
            ::close(folder.descriptor);
            folders_.pop_back();
        }
    }

private:
    void WriteAll(int file, std::size_t size, const std::string& name) {
        for (std::size_t done = 0; done < size;) {
            const ssize_t put = ::write(file, buffer_.data() + done, size - done);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) Fail(name);
            done += static_cast<std::size_t>(put);
        }
    }

    int corpus_;
    int image_ = -1;
    struct timespec imageTime_ {};
    std::vector<OpenFolder> folders_;
    std::array<std::uint8_t, kBufferSize> buffer_{};
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: volcat_extract_floor CORPUS MANIFEST DIR\n");
        return 2;
    }
    const int corpus = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (corpus < 0) Fail(argv[1]);
    if (::mkdir(argv[3], 0777) != 0) Fail(argv[3]);
    const int top = ::open(argv[3], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) Fail(argv[3]);
    std::ifstream manifest(argv[2], std::ios::binary);
    if (!manifest) Fail(argv[2]);

    static Floor floor(corpus, top);
    std::uint64_t files = 0;
    for (std::string line; std::getline(manifest, line);) {
        const std::vector<std::string_view> fields = Fields(line);
        if (fields[0] == "I" && fields.size() == 2) {
            floor.Image(fields[1]);
        } else if (fields[0] == "D" && fields.size() == 4) {
            floor.Folder(static_cast<std::size_t>(Number(fields[1])), fields[2], fields[3] == "i");
        } else if (fields[0] == "F" && fields.size() == 6) {
            floor.File(fields[1], static_cast<std::uint64_t>(Number(fields[2])), fields[3], fields[4] == "1",
                       Number(fields[5]));
            ++files;
        } else {
            std::fprintf(stderr, "volcat_extract_floor: bad manifest line: %s\n", line.c_str());
            return 1;
        }
    }
    floor.CloseFolders(1);
    std::printf("%llu files extracted\n", static_cast<unsigned long long>(files));
    return 0;
}
