#include "browse/TreeLocation.h"

#include "browse/FolderTree.h"
#include "platform/KnownFolders.h"
#include "platform/PathLookup.h"

#include <optional>

namespace {

// The part of folder below base ("" for base itself), or nothing when folder is not in base.
std::optional<std::wstring> Below(const std::wstring& folder, std::wstring base) {
    if (!base.ends_with(L'/'))
        base += L'/';
    const std::wstring withSlash = folder.ends_with(L'/') ? folder : folder + L'/';
    if (!withSlash.starts_with(base))
        return std::nullopt;
    return withSlash.substr(base.size());
}

std::vector<std::wstring> Components(const std::wstring& relative) {
    std::vector<std::wstring> components;
    size_t start = 0;
    while (start < relative.size()) {
        const size_t slash = relative.find(L'/', start);
        const size_t end = slash == std::wstring::npos ? relative.size() : slash;
        if (end > start)
            components.push_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

} // namespace

TreeLocation LocateFolder(const std::wstring& folder) {
    std::optional<TreeLocation> best;
    size_t bestDepth = 0;
    for (auto [caption, known] : {std::pair{kDesktopCaption, platform::DesktopFolder()},
                                  std::pair{kDocumentsCaption, platform::DocumentsFolder()}}) {
        if (!known)
            continue;
        const std::wstring base = platform::CanonicalFolder(*known);
        const std::optional<std::wstring> rest = Below(folder, base);
        if (rest && (!best || base.size() > bestDepth)) {
            best = TreeLocation{caption, Components(*rest)};
            bestDepth = base.size();
        }
    }
    if (best)
        return *best;
    TreeLocation location{kComputerCaption, {}};
    std::wstring drive;
    std::wstring rest;
    for (const std::wstring& root : platform::DriveRoots()) {
        const std::optional<std::wstring> below = Below(folder, root);
        if (below && root.size() > drive.size()) {
            drive = root;
            rest = *below;
        }
    }
    if (drive.empty())
        return location;
    location.captions.push_back(drive);
    for (std::wstring& component : Components(rest))
        location.captions.push_back(std::move(component));
    return location;
}
