#pragma once
// A chain of host folders, from a top folder down to the innermost one, each
// entered by its name in the folder above it, so that a tree of any depth can
// be walked whatever the system's limit on the length of a path. Only the last
// few keep a descriptor open: a deep tree does not need a descriptor per level.
// A folder whose descriptor was closed is opened again from the nearest one
// still open, by its names, and must still be the folder it was.

#include <fcntl.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace volcat {

class FolderChain {
public:
    enum LinkRule { kFollowLinks, kNoLinks };
    // top is where the first folder's name is looked up (AT_FDCWD: the current
    // folder); it stays open as long as the chain.
    explicit FolderChain(LinkRule links, int top = AT_FDCWD) : links_(links), top_(top) {}
    ~FolderChain();
    FolderChain(const FolderChain&) = delete;
    FolderChain& operator=(const FolderChain&) = delete;

    // Takes over descriptor, the folder nameInParent of the innermost one.
    void Push(std::string nameInParent, int descriptor);
    void Pop();
    std::size_t Depth() const { return levels_.size(); }
    const std::string& NameAt(std::size_t level) const { return levels_[level].nameInParent; }
    // The descriptor of the innermost folder (top for an empty chain), opened again
    // if need be; -1 when it can no longer be reached.
    int Innermost();

private:
    struct Level {
        std::string nameInParent;
        int descriptor = -1;
        dev_t device = 0;
        ino_t inode = 0;
    };
    int Descriptor(std::size_t level);
    void CloseOldestBeyondLimit();

    LinkRule links_;
    int top_;
    std::vector<Level> levels_;
};

}  // namespace volcat
