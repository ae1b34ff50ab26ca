#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace platform {

// Writes bytes to standard output when path is "-"; otherwise to a temporary file beside path
// (beside the file a link names), which is renamed into place once it is complete and removed on
// failure, so that a full disk never leaves a file that looks whole (a raw image has no header
// to tell). Returns an empty text, or the system's reason when a write, the closing or the
// renaming failed, so that a full disk or a closed pipe is never taken for success.
std::string WriteOutput(const std::string& path, std::string_view bytes);

// Which file a path names, links followed: two paths name the same file when their identities
// are equal, whatever their texts.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool regular = false; // a regular file, not a folder, FIFO, device or socket
    bool operator==(const FileIdentity& other) const {
        return device == other.device && inode == other.inode;
    }
};

// The identity of the file at path, or nothing when there is none (or it cannot be reached).
std::optional<FileIdentity> IdentityOf(const std::string& path);

} // namespace platform
