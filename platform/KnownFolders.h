#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The user's desktop folder, without a final "/"; nothing when the folder does not exist.
std::optional<std::wstring> DesktopFolder();

// The user's documents folder, without a final "/"; nothing when the folder does not exist.
std::optional<std::wstring> DocumentsFolder();

// The roots that stand in for drives, each ending with "/": "/" first, then the mount points of
// mounted media (MediaMountPoints of the process's mount table).
std::vector<std::wstring> DriveRoots();

// The mount points in a mount table (the text of /proc/self/mounts) that lie below /media,
// /run/media or /mnt, each once, sorted, each ending with "/". The table's octal escapes
// (\040 for a space) are decoded.
std::vector<std::wstring> MediaMountPoints(std::string_view mountTable);

// Where the three lookups above look instead of the system, for tests. The desktop and documents
// folders still count only when they exist; the drive roots are taken as they are.
struct FolderSource {
    std::wstring desktop;
    std::wstring documents;
    std::vector<std::wstring> driveRoots;
};

// Points the lookups at source; nothing restores the system's folders.
void SetFolderSourceForTesting(std::optional<FolderSource> source);

} // namespace platform
