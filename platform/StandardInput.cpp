#include "platform/StandardInput.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::optional<std::string> ReadStandardInput(size_t limit, std::string& reason) {
    std::string bytes;
    constexpr size_t kChunk = size_t{1} << 16;
    for (;;) {
        if (bytes.size() > limit) {
            reason = "holds more than " + std::to_string(limit >> 20) + " MiB";
            return std::nullopt;
        }
        const size_t had = bytes.size();
        bytes.resize(had + kChunk);
        const ssize_t got = read(STDIN_FILENO, bytes.data() + had, kChunk);
        if (got < 0 && errno == EINTR) {
            bytes.resize(had);
            continue;
        }
        if (got < 0) {
            reason = std::strerror(errno);
            return std::nullopt;
        }
        bytes.resize(had + static_cast<size_t>(got));
        if (got == 0)
            return bytes;
    }
}

} // namespace platform
