#pragma once

#include <string>
#include <vector>

// Where a folder shows in the folder tree: the caption of its root, then the captions of the
// items below the root down to the folder's own item.
struct TreeLocation {
    std::wstring root;
    std::vector<std::wstring> captions;
};

// The place of folder (absolute and canonical) in the folder tree: below "桌面" or "我的文件"
// when it is that folder or lies inside it (the deeper of the two when both hold it), else
// below "我的電腦" under the drive root that holds it most closely ("/" holds every folder).
TreeLocation LocateFolder(const std::wstring& folder);
