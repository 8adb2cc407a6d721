/*
 * Keeps a stack of folder levels, each holding its name in the level above, its descriptor, and
 * the device and inode it had when pushed. Innermost reopens closed levels from the nearest open
 * one with openat and checks that they are unchanged. Each push or reopen leaves at most
 * kMostOpenFolders descriptors open.
 */
#include "output/FolderChain.h"

#include <sys/stat.h>
#include <unistd.h>

namespace volcat {

namespace {
constexpr std::size_t kMostOpenFolders = 16;
}  // namespace

FolderChain::~FolderChain() {
    while (!levels_.empty()) Pop();
}

void FolderChain::Push(std::string nameInParent, int descriptor) {
    struct stat status {};
    ::fstat(descriptor, &status);
    levels_.push_back({std::move(nameInParent), descriptor, status.st_dev, status.st_ino});
    CloseOldestBeyondLimit();
}

void FolderChain::Pop() {
    if (levels_.back().descriptor >= 0) ::close(levels_.back().descriptor);
    levels_.pop_back();
}

int FolderChain::Innermost() { return levels_.empty() ? top_ : Descriptor(levels_.size() - 1); }

int FolderChain::Descriptor(std::size_t level) {
    Level& folder = levels_[level];
    if (folder.descriptor >= 0) return folder.descriptor;
    // Recursion reopens every closed level above in turn; a -1 from above makes openat fail here
    // as well, so this level also answers -1.
    const int parent = level == 0 ? top_ : Descriptor(level - 1);
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (links_ == kNoLinks ? O_NOFOLLOW : 0);
    const int descriptor = ::openat(parent, folder.nameInParent.c_str(), flags);
    struct stat status {};
    // A folder moved or replaced since it was entered is not gone into again.
    if (descriptor >= 0 && (::fstat(descriptor, &status) != 0 || status.st_dev != folder.device ||
                            status.st_ino != folder.inode)) {
        ::close(descriptor);
        return -1;
    }
    folder.descriptor = descriptor;
    CloseOldestBeyondLimit();
    return folder.descriptor;
}

void FolderChain::CloseOldestBeyondLimit() {
    std::size_t open = 0;
    // Counting goes from the innermost level outward, so the deepest open levels stay open: with
    // 20 open, the four nearest the top are closed.
    for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
        if (level->descriptor < 0) continue;
        if (++open <= kMostOpenFolders) continue;
        ::close(level->descriptor);
        level->descriptor = -1;
    }
}

}  // namespace volcat
