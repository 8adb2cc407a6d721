/*
 * Turns the host paths of an --add into a flat list of HostItems, in the order they are to go on
 * the disk. Each folder comes before what it holds, a folder's entries are sorted in byte order,
 * and files are read whole as they are met. Folders are walked depth first with links followed,
 * and a stack of the device and inode of the folders on the way stops a link that leads back into
 * one of them. Each path that cannot be taken adds one line to failures, and the walk goes on with
 * the rest.
 */
#include "write/HostItems.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <utility>

#include "output/HostText.h"
#include "write/HostFile.h"

namespace volcat {

namespace {

// A folder on the way down, by its device and inode.
using FolderIdentity = std::pair<dev_t, ino_t>;

// Holds the items found so far and the folders on the current path; Take recurses through
// TakeFolder, and Items moves the list out, so it is called once, at the end.
class HostCollector {
public:
    HostCollector(const WriteRequest& request, std::int64_t mostBytes, std::vector<std::string>& failures)
        : request_(request), mostBytes_(mostBytes), failures_(failures) {}

    // Takes the host path as an entry of the folders on the way.
    void Take(const std::string& hostPath, const std::vector<std::wstring>& folders, const std::wstring& diskName) {
        struct stat status {};
        // A link is followed to what it names.
        if (::stat(hostPath.c_str(), &status) != 0) return Fail(hostPath, std::strerror(errno));
        if (S_ISDIR(status.st_mode)) return TakeFolder(hostPath, status, folders, diskName);
        if (!S_ISREG(status.st_mode)) return Fail(hostPath, "not a regular file or folder");
        std::string why;
        auto file = ReadFileToAdd(hostPath, request_, mostBytes_, why);
        if (!file) return Fail(hostPath, why);
        // Files inside a folder take their host names.
        if (!folders.empty()) {
            file->name = diskName;
            file->nameFromHost = true;
        }
        HostItem item;
        item.folders = folders;
        item.file = std::move(*file);
        item.hostPath = hostPath;
        items_.push_back(std::move(item));
    }

    std::vector<HostItem> Items() { return std::move(items_); }

private:
    void TakeFolder(const std::string& hostPath, const struct stat& status, const std::vector<std::wstring>& folders,
                    const std::wstring& diskName) {
        // The same device and inode is the same folder, whatever path reached it.
        const FolderIdentity identity{status.st_dev, status.st_ino};
        // Only folders on the current path count, so one folder reached by two separate branches
        // is taken twice, not refused.
        if (std::find(onTheWay_.begin(), onTheWay_.end(), identity) != onTheWay_.end())
            return Fail(hostPath, "a symbolic link loop: it leads back into a folder it lies in");
        std::vector<std::string> names;
        // A folder that cannot be listed gets no item, so nothing under it is taken.
        if (!ListFolder(hostPath, names)) return;
        HostItem item;
        item.folders = folders;
        item.folder = true;
        item.folderName = diskName;
        item.hostPath = hostPath;
        // The folder's item goes before its contents, so its directory exists when they are added.
        items_.push_back(std::move(item));
        std::vector<std::wstring> inside = folders;
        inside.push_back(diskName);
        // Pushed for the walk through this folder's entries and popped after it, so onTheWay_
        // always holds exactly the folders above the current one.
        onTheWay_.push_back(identity);
        for (const std::string& name : names)
            Take(hostPath + (hostPath.ends_with('/') ? "" : "/") + name, inside, DecodeHostPathAsGiven(name));
        onTheWay_.pop_back();
    }

    // The entries of a folder but . and .., in byte order.
    bool ListFolder(const std::string& hostPath, std::vector<std::string>& names) {
        DIR* folder = ::opendir(hostPath.c_str());
        if (folder == nullptr) {
            Fail(hostPath, std::strerror(errno));
            return false;
        }
        // readdir returns null both at the end and on an error; clearing errno before each call
        // tells the two apart.
        errno = 0;
        while (const dirent* entry = ::readdir(folder)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
            errno = 0;
        }
        const int error = errno;
        ::closedir(folder);
        if (error != 0) {
            Fail(hostPath, std::strerror(error));
            return false;
        }
        std::sort(names.begin(), names.end());
        return true;
    }

    void Fail(const std::string& hostPath, const std::string& why) {
        failures_.push_back(ShownOnConsole(hostPath) + ": " + why);
    }

    const WriteRequest& request_;
    std::int64_t mostBytes_;
    std::vector<std::string>& failures_;
    std::vector<HostItem> items_;
    std::vector<FolderIdentity> onTheWay_;
};

// The last component of a host path, trailing slashes aside; "." and ".." by the
// folder they name.
std::string LastComponent(const std::string& hostPath) {
    // Example: "dir//" becomes "dir", and "/" stays "/", whose last component is empty.
    std::string path = hostPath;
    while (path.size() > 1 && path.ends_with('/')) path.pop_back();
    const auto slash = path.find_last_of('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    // ".", ".." and an empty component take the last component of the path realpath resolves; when
    // realpath fails, the component stays as it is.
    if (last == "." || last == ".." || last.empty()) {
        char* real = ::realpath(hostPath.c_str(), nullptr);
        if (real != nullptr) {
            const std::string resolved = real;
            ::free(real);
            last = resolved.substr(resolved.find_last_of('/') + 1);
        }
    }
    return last;
}

}  // namespace

std::vector<HostItem> CollectHostItems(const WriteRequest& request, std::int64_t mostBytes,
                                       std::vector<std::string>& failures) {
    HostCollector collector(request, mostBytes, failures);
    for (const std::string& hostPath : request.hostFiles) {
        // --as names every top-level path alike; without it, each path takes its own last
        // component.
        const std::string name = request.diskName ? *request.diskName : LastComponent(hostPath);
        collector.Take(hostPath, {}, DecodeHostPathAsGiven(name));
    }
    return collector.Items();
}

// An item for a file read outside the collector: at the top level, with no folders and no host
// path.
HostItem FileItem(FileToAdd file) {
    HostItem item;
    item.file = std::move(file);
    return item;
}

}  // namespace volcat
