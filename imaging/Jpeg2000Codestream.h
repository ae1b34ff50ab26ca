#pragma once

#include <cstdint>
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

// True when data begins like a JPEG 2000 codestream (SOC and SIZ markers) or a JP2 file.
bool StartsJpeg2000(std::span<const uint8_t> data);

// Decodes one codestream (raw or wrapped in a JP2 file) through OpenJPEG into out, which holds
// frame.bytes() bytes: samples of frame.bitsAllocated bits in host byte order, the samples of a
// pixel next to each other. A header that does not match frame is refused before any tile is
// decoded. OpenJPEG's messages go to the toolkit's console as warnings. Returns an empty text on
// success, otherwise what went wrong.
std::string DecodeJpeg2000(std::span<const uint8_t> data, const Jpeg2000Frame& frame,
                           std::span<uint8_t> out);
