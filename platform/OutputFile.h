#pragma once

#include <string>
#include <string_view>

namespace platform {

// Writes bytes to the file at path (created, or emptied first), or to standard output when path
// is "-". Returns an empty text, or the system's reason when a write or the closing failed,
// so that a full disk or a closed pipe is never taken for success.
std::string WriteOutput(const std::string& path, std::string_view bytes);

} // namespace platform
