#include "app/OutputNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "output/HostText.h"
#include "output/OutputFile.h"

namespace volcat {

namespace {
constexpr std::array<std::string_view, 13> kProtectedExtensions = {
    ".img", ".bkd", ".dsk", ".hdi", ".zip", ".7z", ".rar", ".tar", ".gz", ".tgz", ".bz2", ".xz", ".zst"};

bool Exists(const std::string& name) {
    struct stat status {};
    return ::lstat(name.c_str(), &status) == 0;
}

// An image or archive that the name stands for, itself or through a link.
bool NamesImageOrArchive(const std::string& name) {
    if (!Exists(name)) return false;
    return HasImageOrArchiveExtension(name) || HasImageOrArchiveExtension(ResolveSymbolicLinks(name));
}

bool SameFile(const std::string& listName, const std::string& textName) {
    struct stat listStatus {}, textStatus {};
    // The kernel follows the links, /dev/stdout's to a pipe included.
    const bool listExists = ::stat(listName.c_str(), &listStatus) == 0;
    const bool textExists = ::stat(textName.c_str(), &textStatus) == 0;
    // /dev/null (or any device, FIFO or terminal) may take both lists.
    if (listExists && textExists && !S_ISREG(listStatus.st_mode) && !S_ISREG(textStatus.st_mode)) return false;
    if (listExists && textExists)
        return listStatus.st_dev == textStatus.st_dev && listStatus.st_ino == textStatus.st_ino;
    std::error_code ignored;
    const auto normal = [&](const std::string& name) {
        return std::filesystem::absolute(ResolveSymbolicLinks(name), ignored).lexically_normal();
    };
    return normal(listName) == normal(textName);
}

bool IsDevNull(const struct stat& status) {
    struct stat null {};
    return S_ISCHR(status.st_mode) && ::stat("/dev/null", &null) == 0 && S_ISCHR(null.st_mode) &&
           status.st_rdev == null.st_rdev;
}

// Whether name is the file standard output already writes to (a regular file it
// is redirected to, /dev/stdout, the pipe or terminal itself): the list on
// standard output and this one would be mixed, or the one replaced by the other.
// Only /dev/null may take both.
bool SameFileAsStandardOutput(const std::string& name) {
    struct stat output {}, status {};
    if (::fstat(STDOUT_FILENO, &output) != 0 || ::stat(name.c_str(), &status) != 0) return false;
    return status.st_dev == output.st_dev && status.st_ino == output.st_ino && !IsDevNull(output);
}

// One list goes to standard output, the other to fileName.
std::optional<std::string> RefuseBesideStandardOutput(const std::string& fileName) {
    // Closed, descriptor 1 would be taken by the first file the run opens.
    if (::fcntl(STDOUT_FILENO, F_GETFD) < 0) return "volcat: standard output is closed";
    if (NamesImageOrArchive(fileName)) return "volcat: refusing to overwrite " + ShownOnConsole(fileName);
    if (SameFileAsStandardOutput(fileName))
        return "volcat: the full list and the short list name the same file " + ShownOnConsole(fileName);
    return std::nullopt;
}
// Whether outer is inner or one of the folders above it, going up through "..".
bool FolderHolds(const struct stat& outer, const std::string& inner) {
    int folder = ::open(inner.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    bool holds = false;
    while (folder >= 0 && !holds) {
        struct stat status {}, parentStatus {};
        const int parent = ::openat(folder, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        const bool known = ::fstat(folder, &status) == 0;
        holds = known && status.st_dev == outer.st_dev && status.st_ino == outer.st_ino;
        const bool atRoot = parent < 0 || !known || (::fstat(parent, &parentStatus) == 0 &&
                                                     parentStatus.st_dev == status.st_dev &&
                                                     parentStatus.st_ino == status.st_ino);
        ::close(folder);
        folder = parent;
        if (atRoot) break;
    }
    if (folder >= 0) ::close(folder);
    return holds;
}
}  // namespace

std::optional<std::string> RefuseExtractFolder(const std::string& extractFolder, const std::string& cataloguedFolder) {
    struct stat status {};
    if (::stat(extractFolder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    if (!FolderHolds(status, cataloguedFolder)) return std::nullopt;
    return "volcat: " + ShownOnConsole(extractFolder) + " holds the folder being catalogued";
}

bool HasImageOrArchiveExtension(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return std::any_of(kProtectedExtensions.begin(), kProtectedExtensions.end(),
                       [&](std::string_view extension) { return lower.ends_with(extension); });
}

std::string ShownOutputName(const std::string& name) {
    return NamesStandardOutput(name) ? "standard output" : ShownOnConsole(name);
}

std::optional<std::string> RefuseOutputNames(const std::string& listName, const std::string& textName) {
    const bool listOnStandardOutput = NamesStandardOutput(listName);
    const bool textOnStandardOutput = NamesStandardOutput(textName);
    if (listOnStandardOutput && textOnStandardOutput)
        return "volcat: the full list and the short list cannot both go to standard output";
    if (listOnStandardOutput) return RefuseBesideStandardOutput(textName);
    if (textOnStandardOutput) return RefuseBesideStandardOutput(listName);
    for (const std::string* name : {&listName, &textName})
        if (NamesImageOrArchive(*name)) return "volcat: refusing to overwrite " + ShownOnConsole(*name);
    if (SameFile(listName, textName))
        return "volcat: the full list and the short list name the same file " + ShownOnConsole(listName);
    return std::nullopt;
}

}  // namespace volcat
