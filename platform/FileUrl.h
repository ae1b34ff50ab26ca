#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The local path that a file URL names, as file managers pass files to a desktop entry's %U:
// "file:///path" or "file://localhost/path", percent-escapes decoded into the bytes they stand
// for (so "%FF" gives the byte 0xFF of a name that is not UTF-8, and "%2F" a "/"). Nothing for
// an argument that is not a file URL, which is then a path as it stands, and for a file URL of
// another host, which names no local file.
std::optional<std::string> LocalPathOfFileUrl(std::string_view argument);

} // namespace platform
