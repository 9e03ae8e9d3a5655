/*
 * WriteAll and SendAll share PutAll's loop and differ only in the call that puts the bytes;
 * Fd::Close forgets the descriptor whether or not close succeeds.
 */
#include "platform/Fd.h"

#include <cerrno>
#include <cstddef>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

namespace kurofel {
namespace {

// Retries after EINTR and moves past each partial write; a call that takes 0 bytes is reported as
// ENOSPC, set in errno as well, so the loop cannot spin forever.
template <class Put> int PutAll(std::string_view bytes, Put put) {
    while (!bytes.empty()) {
        const ssize_t done = put(bytes);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done < 0) {
            return errno;
        }
        if (done == 0) {
            errno = ENOSPC;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(done));
    }
    return 0;
}

} // namespace

bool Fd::Close() {
    // Holding -1 counts as success, and fd_ is reset even after a failed close, so the destructor
    // never closes the number a second time.
    const bool ok = fd_ < 0 || ::close(fd_) == 0;
    fd_ = -1;
    return ok;
}

int WriteAll(int fd, std::string_view bytes) {
    return PutAll(bytes,
                  [fd](std::string_view rest) { return ::write(fd, rest.data(), rest.size()); });
}

int SendAll(int fd, std::string_view bytes) {
    return PutAll(bytes, [fd](std::string_view rest) {
        return ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL);
    });
}

} // namespace kurofel
