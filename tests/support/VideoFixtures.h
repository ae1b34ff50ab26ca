#pragma once

#include "tests/support/FragmentFixtures.h"

#include <string>
#include <vector>

namespace fixtures {

inline constexpr const char* kMpeg2Video = "1.2.840.10008.1.2.4.100";
inline constexpr const char* kAvcVideo = "1.2.840.10008.1.2.4.102";
inline constexpr const char* kHevcVideo = "1.2.840.10008.1.2.4.107";

// A video elementary stream of spec's frames (8 bits; gray, or interleaved RGB), encoded by
// FFmpeg's encoder of that name with B-frames, so the stream's order is not the frames' order.
struct EncodedVideo {
    std::vector<Bytes> packets; // in the stream's order; the stream is their bytes joined
    Bytes Stream() const;
};
EncodedVideo EncodeVideo(const std::string& encoder, const ImageSpec& spec);

// Whether FFmpeg's library holds the encoder of that name.
bool HasVideoEncoder(const std::string& encoder);

// The luma planes of the pictures FFmpeg's decoder gives out for the packets, in its order.
std::vector<Bytes> DecodeLuma(const std::string& encoder, const EncodedVideo& video);

// Writes spec's header (Number of Frames included) with stream as its pixel data, cut into
// fragments of at most fragmentBytes, under syntax.
void WriteVideo(const ImageSpec& spec, const Bytes& stream, const std::filesystem::path& path,
                const char* syntax, size_t fragmentBytes = 1000);

} // namespace fixtures
