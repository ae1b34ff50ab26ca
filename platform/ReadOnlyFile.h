#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// A regular file opened once for reading, shared by everything that reads it in one load: the
// walk before the parse, the parse's stream and the values read later, so that the file read is
// the file checked, whatever replaces the path in between. It is opened without blocking and
// checked through its descriptor: a FIFO, a device or a folder put at the path is refused, never
// waited on.
class ReadOnlyFile {
public:
    enum class Failure {
        None,
        Missing,      // the path names nothing
        NoPermission, // the file may not be read
        NotRegular,   // a folder, FIFO, device or socket
        OtherError,   // anything else the system reports (see Error)
    };

    struct Opened {
        std::shared_ptr<const ReadOnlyFile> file; // null unless opened
        Failure failure = Failure::None;
        int error = 0; // the system's error number, when the system refused
    };

    static Opened Open(const std::string& path);

    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    const std::string& Path() const { return m_path; }
    // The size when it was opened.
    uint64_t Size() const { return m_size; }
    // Which file this is, and in which state, when it was opened: its device, inode, size and
    // change times. A later open of the same unchanged file gives the same text; a write or
    // another file at the path changes it. Lets a reader keep what it decoded from the file.
    const std::string& Identity() const { return m_identity; }
    // Reads up to length bytes at offset, retrying interrupted reads: the bytes read (fewer at the
    // file's end), or -1 with errno set.
    ptrdiff_t ReadAt(void* buffer, size_t length, uint64_t offset) const;

private:
    ReadOnlyFile(int fd, std::string path, uint64_t size, std::string identity);

    int m_fd;
    std::string m_path;
    uint64_t m_size;
    std::string m_identity;
};

} // namespace platform
