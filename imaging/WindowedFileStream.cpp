/*
 * Reads a DICOM file through a window of bytes, so that the parser's many small reads cost few
 * file accesses. LoadWindowed runs the parse over a WindowedFileStream, whose producer serves
 * read() from its current window and refills that from the optional WindowCache or the file. Skips
 * and putbacks read nothing; they move m_position, and the next read checks it against the window.
 * Values left unread during the parse can be fetched later through the factory, which keeps the
 * file and the offset to resume at.
 */
#include "imaging/WindowedFileStream.h"

#include <dcmtk/dcmdata/dcerror.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>

namespace {

OFCondition SystemError(int error) {
    return makeOFCondition(OFM_dcmdata, 18, OF_error, std::strerror(error));
}

} // namespace

// Blocks are separate heap arrays, so views handed out earlier stay valid while m_blocks grows. A
// window larger than kBlockBytes gets a block of its own size, and m_blockUsed then exceeds the
// limit, so the next window opens another.
std::string_view WindowCache::Store(const char* bytes, size_t size) {
    if (m_blockUsed + size > kBlockBytes) {
        m_blocks.push_back(std::make_unique<char[]>(std::max(kBlockBytes, size)));
        m_blockUsed = 0;
    }
    char* const target = m_blocks.back().get() + m_blockUsed;
    std::memcpy(target, bytes, size);
    m_blockUsed += size;
    return {target, size};
}

void WindowCache::Keep(offile_off_t start, const char* bytes, size_t size) {
    // A full cache drops new windows and evicts none, so views that Find gave out stay valid.
    if (m_bytes + size > kMaxBytes)
        return;
    const auto after = std::upper_bound(
        m_windows.begin(), m_windows.end(), start,
        [](offile_off_t position, const Window& window) { return position < window.start; });
    if (after != m_windows.begin() && std::prev(after)->start == start)
        return;
    m_windows.insert(after, {start, Store(bytes, size)});
    m_bytes += size;
}

std::string_view WindowCache::Find(offile_off_t position) const {
    const auto after =
        std::upper_bound(m_windows.begin(), m_windows.end(), position,
                         [](offile_off_t at, const Window& window) { return at < window.start; });
    if (after == m_windows.begin())
        return {};
    // Only the nearest window starting at or before position is tried. With windows of 100 bytes
    // at 0 and 200, position 230 gets the last 70 bytes of the second, and position 150 gets
    // nothing.
    const Window& window = *std::prev(after);
    const auto offset = static_cast<size_t>(position - window.start);
    return offset < window.bytes.size() ? window.bytes.substr(offset) : std::string_view();
}

WindowedFileProducer::WindowedFileProducer(SharedFile file, offile_off_t offset, WindowCache* cache)
    : m_file(std::move(file)), m_cache(cache) {
    if (!m_file) {
        m_status = EC_InvalidStream;
        return;
    }
    m_size = static_cast<offile_off_t>(m_file->Size());
    m_position = std::clamp<offile_off_t>(offset, 0, m_size);
}

bool WindowedFileProducer::InWindow() const {
    return m_position >= m_windowStart && m_position < m_windowStart + m_windowBytes;
}

// Reads up to length bytes at at; a file found shorter than it was ends there.
offile_off_t WindowedFileProducer::ReadFile(char* buffer, offile_off_t length, offile_off_t at) {
    // A short read is continued until length is met. On an error the bytes already read are still
    // returned, with m_status set; at an early end m_size shrinks to the end found, which stops
    // the loop in read().
    offile_off_t done = 0;
    while (done < length) {
        const ptrdiff_t got = m_file->ReadAt(buffer + done, static_cast<size_t>(length - done),
                                             static_cast<uint64_t>(at + done));
        if (got < 0) {
            m_status = SystemError(errno);
            break;
        }
        if (got == 0) {
            m_size = at + done;
            break;
        }
        done += got;
    }
    return done;
}

// A window kept in the cache is taken as it is. Otherwise reading on from the end of the window
// doubles it, and reading elsewhere starts small again.
bool WindowedFileProducer::FillWindow() {
    // Has to be computed before m_windowStart moves. After a window of 100 bytes at 0, position
    // 100 continues it and position 300 does not.
    const bool continuing = m_position == m_windowStart + m_windowBytes;
    m_windowStart = m_position;
    if (const std::string_view kept = m_cache ? m_cache->Find(m_position) : std::string_view();
        !kept.empty()) {
        // m_window now points into the cache's memory, which therefore has to outlive its use
        // here; m_nextWindow stays as it was.
        m_window = kept.data();
        m_windowBytes = static_cast<offile_off_t>(std::min<size_t>(kept.size(), avail()));
        return m_windowBytes > 0;
    }
    m_nextWindow = continuing ? std::min(kLargestWindow, m_nextWindow * 2) : kSmallestWindow;
    const offile_off_t wanted =
        std::min<offile_off_t>(static_cast<offile_off_t>(m_nextWindow), avail());
    m_window = m_buffer;
    m_windowBytes = wanted > 0 ? ReadFile(m_buffer, wanted, m_position) : 0;
    if (m_cache && m_windowBytes > 0)
        m_cache->Keep(m_windowStart, m_buffer, static_cast<size_t>(m_windowBytes));
    return m_windowBytes > 0;
}

offile_off_t WindowedFileProducer::read(void* buffer, offile_off_t length) {
    if (!good() || !buffer || length <= 0)
        return 0;
    char* out = static_cast<char*>(buffer);
    offile_off_t done = 0;
    while (done < length && good() && m_position < m_size) {
        // The window is left as it was, and these bytes are not offered to the cache.
        if (!InWindow() && length - done >= static_cast<offile_off_t>(kLargestWindow)) {
            // A large value goes straight to its place.
            const offile_off_t got =
                ReadFile(out + done, std::min(length - done, avail()), m_position);
            m_position += got;
            done += got;
            if (got == 0)
                break;
            continue;
        }
        if (!InWindow() && !FillWindow())
            break;
        const offile_off_t offset = m_position - m_windowStart;
        const offile_off_t taken = std::min(length - done, m_windowBytes - offset);
        std::memcpy(out + done, m_window + offset, static_cast<size_t>(taken));
        m_position += taken;
        done += taken;
    }
    return done;
}

offile_off_t WindowedFileProducer::skip(offile_off_t length) {
    if (!good() || length <= 0)
        return 0;
    const offile_off_t skipped = std::min(length, avail());
    m_position += skipped;
    return skipped;
}

void WindowedFileProducer::putback(offile_off_t length) {
    if (!good() || length <= 0)
        return;
    // Going back past the file's start fails the producer and leaves m_position alone.
    if (length <= m_position)
        m_position -= length;
    else
        m_status = EC_PutbackFailed;
}

WindowedFileStream::WindowedFileStream(SharedFile file, offile_off_t offset, WindowCache* cache)
    // The base keeps the producer's address alone until it reads.
    : DcmInputStream(&m_producer), m_producer(file, offset, cache), m_file(file) {}

DcmInputStreamFactory* WindowedFileStream::newFactory() const {
    // Values of an inflated stream cannot be read again from the file.
    if (currentProducer() != &m_producer)
        return nullptr;
    return new WindowedFileStreamFactory(m_file, tell());
}

// The base is initialised before the member, so file is still intact when Path() is read.
WindowedFileStreamFactory::WindowedFileStreamFactory(SharedFile file, offile_off_t offset)
    : DcmInputFileStreamFactory(OFFilename(file->Path().c_str()), offset), m_file(std::move(file)) {
}

DcmInputStream* WindowedFileStreamFactory::create() const {
    return new WindowedFileStream(m_file, getOffset());
}

DcmInputStreamFactory* WindowedFileStreamFactory::clone() const {
    return new WindowedFileStreamFactory(*this);
}

OFCondition LoadWindowed(DcmFileFormat& fileFormat, const SharedFile& file, Uint32 maxReadLength,
                         WindowCache* cache, const DcmTagKey& stopAt) {
    WindowedFileStream stream(file, 0, cache);
    OFCondition result = stream.status();
    if (result.good())
        result = fileFormat.clear();
    if (result.bad())
        return result;
    fileFormat.setReadMode(ERM_autoDetect);
    // transferInit resets the transfer state before the parse, and transferEnd follows even when
    // reading failed, so the result is held until then.
    fileFormat.transferInit();
    result = fileFormat.readUntilTag(stream, EXS_Unknown, EGL_noChange, maxReadLength, stopAt);
    fileFormat.transferEnd();
    return result;
}
