#pragma once

#include "tests/support/FragmentFixtures.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AVFrame;

namespace fixtures {

inline constexpr const char* kMpeg2Video = "1.2.840.10008.1.2.4.100";
inline constexpr const char* kAvcVideo = "1.2.840.10008.1.2.4.102";
inline constexpr const char* kHevcVideo = "1.2.840.10008.1.2.4.107";
inline constexpr const char* kHevcMainTen = "1.2.840.10008.1.2.4.108";

// A video elementary stream of spec's frames (8 bits, or 10 in samples of 16; gray, or
// interleaved RGB), encoded by
// FFmpeg's encoder of that name with B-frames, so the stream's order is not the frames' order,
// and a key frame every 4 frames. The encoders' own groups of pictures (HEVC's and MPEG-2's open
// ones) unless closedGroups, which asks each for closed groups and no extra key frames.
struct EncodedVideo {
    std::vector<Bytes> packets; // in the stream's order; the stream is their bytes joined
    Bytes Stream() const;
};
EncodedVideo EncodeVideo(const std::string& encoder, const ImageSpec& spec,
                         bool closedGroups = false);

// A gray video of closed groups of groupSize pictures, encoded fast at the encoder's usual
// quality (for benchmarks' large pictures): fill(index, plane, stride) writes frame index's luma.
using LumaFill = std::function<void(int index, uint8_t* plane, int stride)>;
EncodedVideo EncodeGrayVideo(const std::string& encoder, int width, int height, int frames,
                             int groupSize, const LumaFill& fill);

// Whether FFmpeg's library holds the encoder of that name.
bool HasVideoEncoder(const std::string& encoder);

// Sends packets [first, last) of the video through a fresh decoder of the encoder's codec and
// drains it, handing each picture to sink in the decoder's order. threaded: slice threads on
// every core, as the loader's decoder runs.
using PictureSink = std::function<void(const AVFrame& picture)>;
void DecodePackets(const std::string& encoder, const EncodedVideo& video, size_t first, size_t last,
                   bool threaded, const PictureSink& sink);

// The luma samples of the pictures FFmpeg's decoder gives out for the packets, in its order.
std::vector<std::vector<int>> DecodeLuma(const std::string& encoder, const EncodedVideo& video);

// Writes spec's header (Number of Frames included) with stream as its pixel data, cut into
// fragments of at most fragmentBytes, under syntax.
void WriteVideo(const ImageSpec& spec, const Bytes& stream, const std::filesystem::path& path,
                const char* syntax, size_t fragmentBytes = 1000);

} // namespace fixtures
