#include "platform/CaseInsensitivePath.h"

#include <QString>

namespace platform {
namespace {

std::wstring Folded(const std::wstring& name) {
    return QString::fromStdWString(name).toUpper().toStdWString();
}

} // namespace

const CaseInsensitivePaths::Listing&
CaseInsensitivePaths::Listed(const std::wstring& relativeFolder) {
    const auto found = m_listed.find(relativeFolder);
    if (found != m_listed.end())
        return found->second;
    Listing listing;
    for (DirectoryEntry& entry : SearchDirectory(m_base + relativeFolder)) {
        listing.folded.emplace(Folded(entry.name), std::pair(entry.name, entry.isFolder));
        listing.exact.emplace(std::move(entry.name), entry.isFolder);
    }
    return m_listed.emplace(relativeFolder, std::move(listing)).first->second;
}

std::optional<std::wstring>
CaseInsensitivePaths::Find(const std::vector<std::wstring>& components) {
    if (components.empty())
        return std::nullopt;
    std::wstring relative;
    for (size_t i = 0; i < components.size(); ++i) {
        const std::wstring& wanted = components[i];
        if (wanted.empty() || wanted == L"." || wanted == L"..")
            return std::nullopt;
        const bool folder = i + 1 < components.size();
        const Listing& listing = Listed(relative);
        if (const auto exact = listing.exact.find(wanted);
            exact != listing.exact.end() && exact->second == folder) {
            relative += wanted;
        } else if (const auto folded = listing.folded.find(Folded(wanted));
                   folded != listing.folded.end() && folded->second.second == folder) {
            relative += folded->second.first;
        } else {
            return std::nullopt;
        }
        if (folder)
            relative += L'/';
    }
    return relative;
}

} // namespace platform
