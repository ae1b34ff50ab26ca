#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Bytes held in memory and presented as a sealed, read-only regular file with a path
// (/proc/self/fd/N), so that data that never was on disk (standard input, an instance fetched
// from an archive) is opened and read by the same code as a file, and nothing is written to disk.
// The path is valid in this process while the object lives.
class MemoryFile {
public:
    // The file holding bytes, or null with errno set when the system refuses. name only labels
    // the file for the system's tools (it shows in /proc/self/fd).
    static std::unique_ptr<MemoryFile> Create(std::string_view bytes, const char* name = "tavimo");

    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    const std::string& Path() const { return m_path; }

private:
    explicit MemoryFile(int fd);

    int m_fd;
    std::string m_path;
};

} // namespace platform
