#pragma once

#include "platform/ReadOnlyFile.h"

#include <dcmtk/dcmdata/dcistrma.h>
#include <dcmtk/dcmdata/dcistrmf.h>
#include <dcmtk/dcmdata/dctagkey.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class DcmFileFormat;

// The windows that one reading of a file fetched, kept for the next reading of the same file in
// the same load: the toolkit's parse then finds the headers the walk before it read, in memory,
// instead of reading each from the file again. Kept up to a bound; beyond it, windows are read.
class WindowCache {
public:
    void Keep(offile_off_t start, const char* bytes, size_t size);
    // The kept bytes from position to the end of the kept window that holds it, if any.
    std::string_view Find(offile_off_t position) const;

private:
    static constexpr size_t kMaxBytes = size_t{8} << 20;
    static constexpr size_t kBlockBytes = size_t{64} << 10;

    struct Window {
        offile_off_t start;
        std::string_view bytes;
    };

    std::string_view Store(const char* bytes, size_t size);

    // Windows by their start. The walk reads forward, so a new window is nearly always the last.
    std::vector<Window> m_windows;
    // The bytes, in blocks that never move, so that a view handed out stays valid.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_blockUsed = kBlockBytes;
    size_t m_bytes = 0;
};

using SharedFile = std::shared_ptr<const platform::ReadOnlyFile>;

// A file read for the toolkit through pread and a window of its bytes. The toolkit's own file
// stream reads through stdio, which seeks and refills a whole buffer after every skip, so a file
// of many large values or fragments, each skipped, costs a seek and a 4 KiB read apiece. Here a
// skip moves the position alone, and the read after it fetches a small window that doubles while
// the reading runs on: a skipped fragment costs one small read.
class WindowedFileProducer : public DcmProducer {
public:
    WindowedFileProducer(SharedFile file, offile_off_t offset, WindowCache* cache);
    WindowedFileProducer(const WindowedFileProducer&) = delete;
    WindowedFileProducer& operator=(const WindowedFileProducer&) = delete;

    OFBool good() const override { return m_status.good(); }
    OFCondition status() const override { return m_status; }
    OFBool eos() override { return m_position >= m_size; }
    offile_off_t avail() override { return m_size - m_position; }
    offile_off_t read(void* buffer, offile_off_t length) override;
    offile_off_t skip(offile_off_t length) override;
    void putback(offile_off_t length) override;

private:
    static constexpr size_t kSmallestWindow = 256;
    static constexpr size_t kLargestWindow = 16384;

    bool InWindow() const;
    bool FillWindow();
    offile_off_t ReadFile(char* buffer, offile_off_t length, offile_off_t at);

    SharedFile m_file;
    OFCondition m_status;
    offile_off_t m_size = 0;
    offile_off_t m_position = 0;
    WindowCache* m_cache;
    char m_buffer[kLargestWindow];
    const char* m_window = m_buffer; // the buffer, or a window kept in the cache
    offile_off_t m_windowStart = 0;
    offile_off_t m_windowBytes = 0;
    size_t m_nextWindow = kSmallestWindow;
};

// The toolkit's input stream over a WindowedFileProducer, with the cache of windows it shares with
// other readings of the file, if any. Values left on disk are read later through the factory it
// makes, which is a file stream factory to the toolkit and reads the same open file: the path is
// never opened again.
class WindowedFileStream : public DcmInputStream {
public:
    explicit WindowedFileStream(SharedFile file, offile_off_t offset = 0,
                                WindowCache* cache = nullptr);
    DcmInputStreamFactory* newFactory() const override;

private:
    WindowedFileProducer m_producer;
    SharedFile m_file;
};

class WindowedFileStreamFactory : public DcmInputFileStreamFactory {
public:
    WindowedFileStreamFactory(SharedFile file, offile_off_t offset);
    DcmInputStream* create() const override;
    DcmInputStreamFactory* clone() const override;

private:
    SharedFile m_file;
};

// Reads the file as the toolkit's loadFile does with automatic detection of its layout, through
// a WindowedFileStream; with stopAt, the parse ends before that element of the dataset's top
// level (the series list reads headers up to the pixel data).
OFCondition LoadWindowed(DcmFileFormat& fileFormat, const SharedFile& file, Uint32 maxReadLength,
                         WindowCache* cache = nullptr,
                         const DcmTagKey& stopAt = DCM_UndefinedTagKey);
