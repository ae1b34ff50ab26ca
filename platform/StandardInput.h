#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// The whole of standard input, read to its end, or nothing when it holds more than limit bytes or
// cannot be read; reason then says why ("holds more than 1024 MiB", the system's text).
std::optional<std::string> ReadStandardInput(size_t limit, std::string& reason);

} // namespace platform
