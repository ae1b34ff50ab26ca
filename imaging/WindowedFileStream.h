#pragma once

#include <dcmtk/dcmdata/dcistrma.h>
#include <dcmtk/dcmdata/dcistrmf.h>

#include <string>

class DcmFileFormat;

// A file read for the toolkit through pread and a window of its bytes. The toolkit's own file
// stream reads through stdio, which seeks and refills a whole buffer after every skip, so a file
// of many large values or fragments, each skipped, costs a seek and a 4 KiB read apiece. Here a
// skip moves the position alone, and the read after it fetches a small window that doubles while
// the reading runs on: a skipped fragment costs one small read.
class WindowedFileProducer : public DcmProducer {
public:
    WindowedFileProducer(const std::string& path, offile_off_t offset);
    ~WindowedFileProducer() override;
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

    int m_file = -1;
    OFCondition m_status;
    offile_off_t m_size = 0;
    offile_off_t m_position = 0;
    char m_window[kLargestWindow];
    offile_off_t m_windowStart = 0;
    offile_off_t m_windowBytes = 0;
    size_t m_nextWindow = kSmallestWindow;
};

// The toolkit's input stream over a WindowedFileProducer. Values left on disk are read later
// through the factory it makes, which is a file stream factory to the toolkit.
class WindowedFileStream : public DcmInputStream {
public:
    explicit WindowedFileStream(const std::string& path, offile_off_t offset = 0);
    DcmInputStreamFactory* newFactory() const override;

private:
    WindowedFileProducer m_producer;
    std::string m_path;
};

class WindowedFileStreamFactory : public DcmInputFileStreamFactory {
public:
    using DcmInputFileStreamFactory::DcmInputFileStreamFactory;
    DcmInputStream* create() const override;
    DcmInputStreamFactory* clone() const override;
};

// Reads the file as the toolkit's loadFile does with automatic detection of its layout, through
// a WindowedFileStream.
OFCondition LoadWindowed(DcmFileFormat& file, const std::string& path, Uint32 maxReadLength);
