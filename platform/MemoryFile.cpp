#include "platform/MemoryFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {
namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        bytes.remove_prefix(static_cast<size_t>(wrote));
    }
    return true;
}

} // namespace

MemoryFile::MemoryFile(int fd) : m_fd(fd), m_path("/proc/self/fd/" + std::to_string(fd)) {}

MemoryFile::~MemoryFile() {
    close(m_fd);
}

std::unique_ptr<MemoryFile> MemoryFile::Create(std::string_view bytes, const char* name) {
    const int fd = memfd_create(name, MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return nullptr;
    // Sealed once written: whoever opens the path reads these bytes and can change none of them.
    constexpr int kSeals = F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL;
    if (!WriteAll(fd, bytes) || fcntl(fd, F_ADD_SEALS, kSeals) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<MemoryFile>(new MemoryFile(fd));
}

} // namespace platform
