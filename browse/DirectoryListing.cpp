/*
 * Fills a caller's list with drive roots or with the names in one folder, where a shared helper
 * keeps either subfolders or files. Each call replaces what the list held.
 */
#include "browse/DirectoryListing.h"

#include "platform/DirectorySearch.h"
#include "platform/KnownFolders.h"

namespace {

void ListEntries(std::vector<std::wstring>& list, const std::wstring& folderPath, bool folders) {
    list.clear();
    for (platform::DirectoryEntry& entry : platform::SearchDirectory(folderPath)) {
        // Moving the name out is fine because the entry is not read again.
        if (entry.isFolder == folders)
            list.push_back(std::move(entry.name));
    }
}

} // namespace

int ListDrives(std::vector<std::wstring>& list) {
    list = platform::DriveRoots();
    return static_cast<int>(list.size());
}

void ListSubfolders(std::vector<std::wstring>& list, const std::wstring& folderPath) {
    ListEntries(list, folderPath, true);
}

void ListFiles(std::vector<std::wstring>& list, const std::wstring& folderPath) {
    ListEntries(list, folderPath, false);
}
