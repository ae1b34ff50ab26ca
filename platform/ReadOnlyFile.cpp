#include "platform/ReadOnlyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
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

std::string IdentityOf(const struct stat& status) {
    std::string identity;
    for (const auto number :
         {uint64_t(status.st_dev), uint64_t(status.st_ino), uint64_t(status.st_size),
          uint64_t(status.st_mtim.tv_sec), uint64_t(status.st_mtim.tv_nsec),
          uint64_t(status.st_ctim.tv_sec), uint64_t(status.st_ctim.tv_nsec)})
        identity += std::to_string(number) + ':';
    return identity;
}

} // namespace

ReadOnlyFile::ReadOnlyFile(int fd, std::string path, uint64_t size, std::string identity)
    : m_fd(fd), m_path(std::move(path)), m_size(size), m_identity(std::move(identity)) {}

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
    return {
        std::shared_ptr<const ReadOnlyFile>(new ReadOnlyFile(fd, path, size, IdentityOf(status))),
        Failure::None, 0};
}

ptrdiff_t ReadOnlyFile::ReadAt(void* buffer, size_t length, uint64_t offset) const {
    for (;;) {
        const ssize_t got = pread(m_fd, buffer, length, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

} // namespace platform
