#include "platform/ReadOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

ReadOnlyFile::Failure FailureOf(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ReadOnlyFile::Failure::Missing;
    case EACCES:
    case EPERM:
        return ReadOnlyFile::Failure::NoPermission;
    default:
        return ReadOnlyFile::Failure::OtherError;
    }
}

} // namespace

ReadOnlyFile::ReadOnlyFile(int fd, std::string path, uint64_t size)
    : m_fd(fd), m_path(std::move(path)), m_size(size) {}

ReadOnlyFile::~ReadOnlyFile() {
    close(m_fd);
}

ReadOnlyFile::Opened ReadOnlyFile::Open(const std::string& path) {
    // O_NONBLOCK: opening a FIFO for reading would wait for a writer. It changes nothing for the
    // regular file that is read.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {nullptr, FailureOf(errno), errno};
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        return {nullptr, Failure::OtherError, error};
    }
    if (!S_ISREG(status.st_mode)) {
        close(fd);
        return {nullptr, Failure::NotRegular, 0};
    }
    const auto size = static_cast<uint64_t>(status.st_size);
    return {std::shared_ptr<const ReadOnlyFile>(new ReadOnlyFile(fd, path, size)), Failure::None,
            0};
}

ptrdiff_t ReadOnlyFile::ReadAt(void* buffer, size_t length, uint64_t offset) const {
    for (;;) {
        const ssize_t got = pread(m_fd, buffer, length, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

} // namespace platform
