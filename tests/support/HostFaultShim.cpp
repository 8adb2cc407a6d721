// Preloaded into volcat (LD_PRELOAD) by the writing tests: faults of the host that
// a change under way must survive, each chosen by a variable of the environment.
//   VOLCAT_FLIP_WRITE=N         the Nth pwrite into a copy of an image (a file whose
//                               name holds ".volcat-"), counted from 1, has one bit
//                               of its middle byte flipped on the way;
//   VOLCAT_FLIP_REPORT=PATH     made when that byte was flipped;
//   VOLCAT_FAIL_SETXATTR=ERRNO  every fsetxattr fails with that error;
//   VOLCAT_FAIL_FOLDER_SYNC=1   every fsync of a folder fails with EIO.
// Under AddressSanitizer the run needs ASAN_OPTIONS=verify_asan_link_order=0, since
// this library then comes before the sanitizer's runtime.

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using Pwrite = ssize_t (*)(int, const void*, size_t, off_t);
using Fsync = int (*)(int);
using Fsetxattr = int (*)(int, const char*, const void*, size_t, int);

int copyWrites = 0;

bool IsCopyOfAnImage(int descriptor) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char target[4096];
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    if (length <= 0) return false;
    target[length] = '\0';
    return std::strstr(target, "/.") != nullptr && std::strstr(target, ".volcat-") != nullptr;
}

ssize_t FlippingWrite(Pwrite real, int descriptor, const void* bytes, size_t count, off_t offset) {
    const char* flip = std::getenv("VOLCAT_FLIP_WRITE");
    if (flip == nullptr || count == 0 || !IsCopyOfAnImage(descriptor) || ++copyWrites != std::atoi(flip))
        return real(descriptor, bytes, count, offset);
    auto* flipped = static_cast<unsigned char*>(std::malloc(count));
    if (flipped == nullptr) return real(descriptor, bytes, count, offset);
    std::memcpy(flipped, bytes, count);
    flipped[count / 2] ^= 0x01;
    if (const char* report = std::getenv("VOLCAT_FLIP_REPORT")) {
        const int made = ::open(report, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (made >= 0) ::close(made);
    }
    const ssize_t written = real(descriptor, flipped, count, offset);
    std::free(flipped);
    return written;
}

}  // namespace

extern "C" ssize_t pwrite(int descriptor, const void* bytes, size_t count, off_t offset) {
    static const auto real = reinterpret_cast<Pwrite>(::dlsym(RTLD_NEXT, "pwrite"));
    return FlippingWrite(real, descriptor, bytes, count, offset);
}

extern "C" ssize_t pwrite64(int descriptor, const void* bytes, size_t count, off_t offset) {
    static const auto real = reinterpret_cast<Pwrite>(::dlsym(RTLD_NEXT, "pwrite64"));
    return FlippingWrite(real, descriptor, bytes, count, offset);
}

extern "C" int fsetxattr(int descriptor, const char* name, const void* value, size_t size, int flags) {
    static const auto real = reinterpret_cast<Fsetxattr>(::dlsym(RTLD_NEXT, "fsetxattr"));
    if (const char* error = std::getenv("VOLCAT_FAIL_SETXATTR")) {
        errno = std::atoi(error);
        return -1;
    }
    return real(descriptor, name, value, size, flags);
}

extern "C" int fsync(int descriptor) {
    static const auto real = reinterpret_cast<Fsync>(::dlsym(RTLD_NEXT, "fsync"));
    struct stat status {};
    if (std::getenv("VOLCAT_FAIL_FOLDER_SYNC") != nullptr && ::fstat(descriptor, &status) == 0 &&
        S_ISDIR(status.st_mode)) {
        errno = EIO;
        return -1;
    }
    return real(descriptor);
}
