#pragma once
// The image a change goes to, opened and locked (flock, exclusively) for the whole
// change: a second run on the same image waits until the first has finished.

#include <sys/stat.h>

#include <string>

namespace volcat {

class ImageLock {
public:
    ImageLock() = default;
    ~ImageLock();
    ImageLock(const ImageLock&) = delete;
    ImageLock& operator=(const ImageLock&) = delete;

    // Opens path read-only and locks it; when a run before renamed a new file
    // over the path meanwhile, the lock is taken again on that file. False with
    // the host's reason.
    bool Lock(const std::string& path, std::string& why);

    int Descriptor() const { return descriptor_; }
    // The locked file's status, as it was when the lock was taken.
    const struct stat& Status() const { return status_; }

private:
    int descriptor_ = -1;
    struct stat status_ {};
};

}  // namespace volcat
