#pragma once

#include <optional>
#include <string>

namespace platform {

// The platform's limit for a path handed to the file system, terminator included.
int PathLimit();

// A wide path in the file system's own encoding (UTF-8, with the bytes that the wide form kept
// given back: see FromUtf8KeepingBytes), or nothing when the encoded path and its terminator
// would exceed PathLimit().
std::optional<std::string> ToFileSystemPath(const std::wstring& path);

} // namespace platform
