#include "platform/FileSystemPath.h"

#include "platform/TextEncoding.h"

#include <climits>

namespace platform {

int PathLimit() {
    return PATH_MAX;
}

std::optional<std::string> ToFileSystemPath(const std::wstring& path) {
    std::string encoded = ToUtf8KeepingBytes(path);
    if (encoded.size() + 1 > static_cast<size_t>(PathLimit()))
        return std::nullopt;
    return encoded;
}

} // namespace platform
