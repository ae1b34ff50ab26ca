#include "platform/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace platform {
namespace {

// Writes all of bytes to fd; false with errno set when a write fails.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

} // namespace

std::string WriteOutput(const std::string& path, std::string_view bytes) {
    if (path == "-")
        return WriteAll(STDOUT_FILENO, bytes) ? std::string() : std::strerror(errno);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::strerror(errno);
    const bool written = WriteAll(fd, bytes);
    const int writeError = errno;
    // close reports errors that a network file system delays until then.
    const bool closed = close(fd) == 0;
    if (!written)
        return std::strerror(writeError);
    return closed ? std::string() : std::strerror(errno);
}

} // namespace platform
