#pragma once

#include <string>
#include <vector>

namespace platform {

// One entry of a folder: its bare name (with the bytes that are not UTF-8 kept, see
// FromUtf8KeepingBytes) and whether it is a folder. A link to a folder counts as
// a folder; a link whose target is missing counts as a file.
struct DirectoryEntry {
    std::wstring name;
    bool isFolder = false;
};

// The entries that a search for pathPrefix followed by a wildcard finds: the folder is pathPrefix
// up to and including its last "/" (the current directory when it holds none), and an entry
// matches when its name begins with the rest of pathPrefix, compared without regard to case.
// "." and ".." are left out, hidden entries are not. Entries come in name order compared
// without regard to case, ties by the exact name, as an NTFS search yields them. A folder that
// cannot be read yields no entries.
std::vector<DirectoryEntry> SearchDirectory(const std::wstring& pathPrefix);

} // namespace platform
