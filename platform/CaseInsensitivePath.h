#pragma once

#include "platform/DirectorySearch.h"

#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform {

// Finds paths below one folder whatever the letter case of their components, as a disc's
// directory names them ("DICOM\ST000\IM000" for a disc mounted with lower-case names). Each
// folder is listed once and kept for the lookups that follow.
class CaseInsensitivePaths {
public:
    // base: the folder, ending with "/".
    explicit CaseInsensitivePaths(std::wstring base) : m_base(std::move(base)) {}

    // The path below the folder, relative to it and with each component as it is on disc
    // ("DICOM/ST000/IM000"), of the file that components name: an entry with exactly the name,
    // else one that differs in case only; folders on the way, a file at the end. Nothing when
    // there is none, or a component is empty, "." or "..": a lookup never leaves the folder.
    std::optional<std::wstring> Find(const std::vector<std::wstring>& components);

private:
    // A folder's entries by exact name and by upper-cased name, each with its folder flag.
    struct Listing {
        std::unordered_map<std::wstring, bool> exact;
        std::unordered_map<std::wstring, std::pair<std::wstring, bool>> folded;
    };
    const Listing& Listed(const std::wstring& relativeFolder);

    std::wstring m_base;
    std::map<std::wstring, Listing> m_listed;
};

} // namespace platform
