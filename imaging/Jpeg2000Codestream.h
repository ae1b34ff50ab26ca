#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

// The frame a JPEG 2000 codestream must hold, as the dataset declares it.
struct Jpeg2000Frame {
    int rows = 0;
    int columns = 0;
    int samplesPerPixel = 1;
    int bitsAllocated = 16; // 8 or 16: the size of one decoded sample

    size_t bytes() const {
        return size_t(rows) * size_t(columns) * size_t(samplesPerPixel) * size_t(bitsAllocated / 8);
    }
};

// The samples of a frame's one component as OpenJPEG decoded them, 32 bits each, row by row:
// the buffer OpenJPEG allocated, taken over without a copy.
class ComponentSamples {
public:
    const int32_t* data() const { return m_data.get(); }
    size_t size() const { return m_size; }

private:
    friend class ComponentTaker;
    struct Release {
        void operator()(int32_t* data) const;
    };
    std::unique_ptr<int32_t, Release> m_data;
    size_t m_size = 0;
};

// Where a decoded frame goes: bytes laid out as DecodeJpeg2000 writes them, or, where component
// is set, the frame's one component as DecodeJpeg2000Component hands it over.
struct Jpeg2000Output {
    std::span<uint8_t> bytes;
    ComponentSamples* component = nullptr;
};

// True when data begins like a JPEG 2000 codestream (SOC and SIZ markers) or a JP2 file.
bool StartsJpeg2000(std::span<const uint8_t> data);

// Decodes one codestream (raw or wrapped in a JP2 file) through OpenJPEG into out, which holds
// frame.bytes() bytes: samples of frame.bitsAllocated bits in host byte order, the samples of a
// pixel next to each other. A header that does not match frame is refused before any tile is
// decoded. OpenJPEG's messages go to the toolkit's console as warnings. Returns an empty text on
// success, otherwise what went wrong.
std::string DecodeJpeg2000(std::span<const uint8_t> data, const Jpeg2000Frame& frame,
                           std::span<uint8_t> out);

// Decodes a codestream of one component as DecodeJpeg2000 does, with the same checks, and hands
// its samples over in 32 bits as OpenJPEG gives them, without converting or copying them.
std::string DecodeJpeg2000Component(std::span<const uint8_t> data, const Jpeg2000Frame& frame,
                                    ComponentSamples& out);
