#include "write/ImageLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace volcat {

ImageLock::~ImageLock() {
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool ImageLock::Lock(const std::string& path, std::string& why) {
    for (;;) {
        if (descriptor_ >= 0) ::close(descriptor_);
        // O_NONBLOCK: a FIFO put at the path meanwhile does not block the open.
        descriptor_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (descriptor_ < 0) {
            why = std::strerror(errno);
            return false;
        }
        int locked = 0;
        while ((locked = ::flock(descriptor_, LOCK_EX)) != 0 && errno == EINTR) {
        }
        struct stat named {};
        if (locked != 0 || ::fstat(descriptor_, &status_) != 0) {
            why = std::string("locking it: ") + std::strerror(errno);
            return false;
        }
        // The path must still name the file that was locked.
        if (::stat(path.c_str(), &named) == 0 && named.st_dev == status_.st_dev && named.st_ino == status_.st_ino)
            return true;
    }
}

}  // namespace volcat
