#include "platform/DirectorySearch.h"

#include "platform/FileSystemPath.h"
#include "platform/TextEncoding.h"

#include <QChar>

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace platform {
namespace {

// The key that orders names without regard to case: each character mapped to its upper case,
// independent of the locale, as NTFS compares names. The key is held in UTF-8, whose byte order
// is the order of the code points, so that comparing keys is a plain byte comparison; names in
// ASCII, the common case, are mapped in place.
std::string CaseKey(std::string_view utf8Name) {
    const auto isAscii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    if (std::all_of(utf8Name.begin(), utf8Name.end(), isAscii)) {
        std::string key(utf8Name);
        for (char& c : key)
            c = c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
        return key;
    }
    std::wstring upper = FromUtf8(utf8Name);
    for (wchar_t& c : upper)
        c = static_cast<wchar_t>(QChar::toUpper(static_cast<char32_t>(c)));
    return ToUtf8(upper);
}

bool IsDotEntry(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// Whether the entry names a folder, following links; a link without a target is a file.
bool IsFolder(int folderFd, const dirent& entry) {
    if (entry.d_type == DT_DIR)
        return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat status {};
    return fstatat(folderFd, entry.d_name, &status, 0) == 0 && S_ISDIR(status.st_mode);
}

// The entries of a folder as read, in the order the folder yields them: names in the file
// system's encoding (UTF-8) with their folder flags, and case keys, each with the index of its
// entry. The short keys are sorted with their indices, next to each other in memory; the names
// become wide only once they are in order.
struct Found {
    std::vector<std::pair<std::string, bool>> entries;
    std::vector<std::pair<std::string, size_t>> keys;
};

Found ReadFolder(const std::string& folder, std::string_view prefixKey) {
    Found found;
    DIR* stream = opendir(folder.c_str());
    if (!stream)
        return found;
    while (const dirent* entry = readdir(stream)) {
        if (IsDotEntry(entry->d_name))
            continue;
        std::string key = CaseKey(entry->d_name);
        if (key.starts_with(prefixKey)) {
            found.keys.emplace_back(std::move(key), found.entries.size());
            found.entries.emplace_back(entry->d_name, IsFolder(dirfd(stream), *entry));
        }
    }
    closedir(stream);
    return found;
}

} // namespace

std::vector<DirectoryEntry> SearchDirectory(const std::wstring& pathPrefix) {
    const size_t split = pathPrefix.rfind(L'/');
    const std::wstring folder =
        split == std::wstring::npos ? L"." : pathPrefix.substr(0, split + 1);
    const std::wstring namePrefix =
        split == std::wstring::npos ? pathPrefix : pathPrefix.substr(split + 1);
    const std::optional<std::string> encoded = ToFileSystemPath(folder);
    if (!encoded)
        return {};
    Found found = ReadFolder(*encoded, CaseKey(ToUtf8(namePrefix)));
    const auto& read = found.entries;
    // Byte order of UTF-8 names is the order of their code points.
    std::sort(found.keys.begin(), found.keys.end(), [&read](const auto& a, const auto& b) {
        const int byKey = a.first.compare(b.first);
        return byKey != 0 ? byKey < 0 : read[a.second].first < read[b.second].first;
    });
    std::vector<DirectoryEntry> entries;
    entries.reserve(found.keys.size());
    for (const auto& [key, index] : found.keys)
        entries.push_back({FromUtf8KeepingBytes(read[index].first), read[index].second});
    return entries;
}

} // namespace platform
