#include "platform/PathLookup.h"

#include "platform/TextEncoding.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace platform {
namespace {

// realpath's result, or nothing with errno set.
std::unique_ptr<char, decltype(&std::free)> RealPath(const std::string& path) {
    return {realpath(path.c_str(), nullptr), &std::free};
}

} // namespace

PathLookup LookUpPath(const std::wstring& path) {
    PathLookup result;
    const auto resolved = RealPath(ToUtf8KeepingBytes(path));
    struct stat status {};
    if (!resolved || stat(resolved.get(), &status) != 0) {
        result.reason = std::strerror(errno);
        return result;
    }
    result.kind = S_ISDIR(status.st_mode) ? PathLookup::Kind::Folder : PathLookup::Kind::File;
    result.canonical = FromUtf8KeepingBytes(resolved.get());
    return result;
}

std::wstring CanonicalFolder(const std::wstring& folder) {
    const auto resolved = RealPath(ToUtf8KeepingBytes(folder));
    return resolved ? FromUtf8KeepingBytes(resolved.get()) : folder;
}

} // namespace platform
