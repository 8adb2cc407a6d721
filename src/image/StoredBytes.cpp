/*
 * Reads up to a clipped count of stored bytes, copying from memory or calling pread at offset plus
 * position until the count is read, the file ends early or the host refuses.
 */
#include "image/StoredBytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace volcat {

std::size_t StoredBytes::ReadAt(std::int64_t position, std::span<std::uint8_t> out, int* error) const {
    if (position < 0 || position >= length) return 0;
    // Length 100, position 90 and 16 bytes asked give 10 wanted.
    const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(out.size()), length - position));
    if (descriptor < 0) {
        std::memcpy(out.data(), memory.data() + position, wanted);
        return wanted;
    }
    std::size_t done = 0;
    while (done < wanted) {
        const ssize_t got = ::pread(descriptor, out.data() + done, wanted - done,
                                    static_cast<off_t>(offset + position + static_cast<std::int64_t>(done)));
        // EINTR retries the same range; any other failure ends the loop with the count read so
        // far.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && error) *error = errno;
        if (got <= 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace volcat
