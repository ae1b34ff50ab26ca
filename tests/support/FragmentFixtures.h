#pragma once

#include "tests/support/DicomFixtures.h"

#include <functional>
#include <vector>

namespace fixtures {

using Bytes = std::vector<Uint8>;

// A raw deflate stream (RFC 1951, no header) of raw.
Bytes Deflate(const Bytes& raw);

inline constexpr const char* kDeflatedFrames = "1.2.840.10008.1.2.8.1";
inline constexpr const char* kEncapsulatedUncompressed = "1.2.840.10008.1.2.1.98";
inline constexpr const char* kJpegXlLossless = "1.2.840.10008.1.2.4.110";
inline constexpr const char* kJpegXlRecompression = "1.2.840.10008.1.2.4.111";
inline constexpr const char* kJpegXl = "1.2.840.10008.1.2.4.112";

// A JPEG XL codestream of one frame's samples (8 bits, or 16 holding spec.bitsStored),
// lossless or at distance 1.
Bytes EncodeJpegXl(const Bytes& frame, const ImageSpec& spec, bool lossless);

// A JPEG baseline codestream recompressed losslessly into JPEG XL, as cjxl does by default.
Bytes RecompressJpeg(const Bytes& jpeg);

// Writes spec (samples of 8 bits or more) under syntax, one of the above: each frame's bytes,
// deflated, as they are or encoded by libjxl, in a fragment of its own behind an empty offset
// table, after change(frame, fragment) had its say.
void WriteFragmentFrames(const ImageSpec& spec, const std::filesystem::path& path,
                         const char* syntax, const std::function<void(int, Bytes&)>& change = {});

// Writes file with its pixel data as fragments (each padded to even length) behind an empty
// offset table, under syntax.
void WriteFragments(DcmFileFormat& file, const std::vector<Bytes>& fragments,
                    const std::filesystem::path& path, const char* syntax);

} // namespace fixtures
