#include "platform/OutputFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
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

// The file a write replaces: an existing path with its links followed (a link stays and its
// target gets the new bytes), otherwise the path as given.
std::string Destination(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string destination(resolved);
    std::free(resolved);
    return destination;
}

// The mode the output gets: an existing file's own, else what a newly created file would get.
mode_t ModeFor(const std::string& destination) {
    struct stat status {};
    if (stat(destination.c_str(), &status) == 0)
        return status.st_mode & 07777;
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Writes bytes to a new temporary file beside destination and renames it into place; the
// temporary file is removed on any failure. Returns an empty text or the system's reason.
// Written here rather than with QSaveFile, which takes names as QString: names that are not
// UTF-8 (an output named after such a FILE) must keep their bytes.
std::string WriteAndRename(const std::string& destination, std::string_view bytes) {
    std::string temporary = destination + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return std::strerror(errno);
    const bool written = WriteAll(fd, bytes) && fchmod(fd, ModeFor(destination)) == 0;
    const int writeError = errno;
    // close reports errors that a network file system delays until then.
    const bool closed = close(fd) == 0;
    const int closeError = errno;
    if (written && closed && rename(temporary.c_str(), destination.c_str()) == 0)
        return {};
    const int error = !written ? writeError : !closed ? closeError : errno;
    unlink(temporary.c_str());
    return std::strerror(error);
}

} // namespace

std::string WriteOutput(const std::string& path, std::string_view bytes) {
    if (path == "-")
        return WriteAll(STDOUT_FILENO, bytes) ? std::string() : std::strerror(errno);
    return WriteAndRename(Destination(path), bytes);
}

std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0)
        return std::nullopt;
    return FileIdentity{status.st_dev, status.st_ino, S_ISREG(status.st_mode)};
}

} // namespace platform
