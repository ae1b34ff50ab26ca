#pragma once

// The listings that the two browsing trees show. Each empties the list it is given, then appends
// bare names (or drive root strings), never full paths. They touch no window and no shared state,
// so any thread may call them, each with its own list. A listing that fails leaves the list empty.

#include <string>
#include <vector>

// The drive roots: "/" first, then the mount points of mounted media, each ending with "/".
// Returns how many were appended.
int ListDrives(std::vector<std::wstring>& list);

// The names of the subfolders found by searching folderPath followed by a wildcard. folderPath
// ends with "/"; an empty path searches the current directory, and a path without its final "/"
// matches the entries of the parent folder whose names begin with its last component.
void ListSubfolders(std::vector<std::wstring>& list, const std::wstring& folderPath);

// The names of the entries that are not folders, searched as in ListSubfolders.
void ListFiles(std::vector<std::wstring>& list, const std::wstring& folderPath);
