/*
 * Fills a caller's buffer from getrandom, asking again until the full length has arrived.
 */
#include "ddd/platform/Random.h"

#include <errno.h>
#include <sys/random.h>

namespace ddd::platform {

bool fillRandomBytes(void* buffer, std::size_t length) noexcept {
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < length) {
        // Large requests may come back in pieces.
        const ssize_t got = ::getrandom(bytes + done, length - done, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            // The start of the buffer may already be filled, so callers must discard it on false.
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace ddd::platform
