#pragma once

#include <string>

namespace platform {

// What a path given by the user (on the command line or by a drop) names.
struct PathLookup {
    enum class Kind { Folder, File, Missing } kind = Kind::Missing;
    std::wstring canonical; // absolute, without links, "." or "..": Folder and File only
    std::string reason;     // the system's reason: Missing only
};

// Looks path up, relative to the current directory when it does not begin with "/". Anything
// that is not a folder counts as a file; the loader then says what it is.
PathLookup LookUpPath(const std::wstring& path);

// The canonical form of folder, or folder itself when it cannot be resolved.
std::wstring CanonicalFolder(const std::wstring& folder);

} // namespace platform
