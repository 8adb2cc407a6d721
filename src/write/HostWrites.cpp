/*
 * Writes a whole span at a file position with pwrite. It loops over short writes and retries a
 * write that a signal interrupted; on failure it leaves a "WHAT: REASON" message and the host's
 * errno for the caller.
 */
#include "write/HostWrites.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace volcat {

bool WriteBytesAt(int descriptor, std::span<const std::uint8_t> bytes, std::size_t offset, const char* what,
                  std::string& why) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t put = ::pwrite(descriptor, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + done));
        if (put < 0 && errno == EINTR) continue;
        // A write that puts zero bytes makes no progress, so it is taken as EIO rather than tried
        // again forever.
        if (put <= 0) {
            // errno stays the host's answer for the caller.
            const int error = put < 0 ? errno : EIO;
            why = std::string(what) + ": " + std::strerror(error);
            errno = error;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

}  // namespace volcat
