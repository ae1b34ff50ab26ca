// Video (MPEG-2, H.264/AVC, HEVC/H.265): the fragments hold one stream of all frames; each frame
// of the file is the picture the decoder gives out in its place, reached in order or at random,
// and a stream cut short, damaged or of another size is refused with the reason.
#include "imaging/VideoFrame.h"
#include "tests/support/ShownValues.h"
#include "tests/support/VideoFixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using fixtures::Bytes;

struct Codec {
    const char* encoder;
    const char* syntax;
    FragmentSyntax kind;
};
constexpr Codec kCodecs[] = {{"mpeg2video", fixtures::kMpeg2Video, FragmentSyntax::Mpeg2Video},
                             {"libx264", fixtures::kAvcVideo, FragmentSyntax::AvcVideo},
                             {"libx265", fixtures::kHevcVideo, FragmentSyntax::HevcVideo}};

// 64 x 48 frames (five unless asked) of flat 16 x 16 blocks, each frame's blocks its own values.
fixtures::ImageSpec Video(int samplesPerPixel, int frames = 5) {
    fixtures::ImageSpec spec;
    spec.rows = 48;
    spec.columns = 64;
    spec.frames = frames;
    spec.bitsAllocated = spec.bitsStored = 8;
    spec.samplesPerPixel = samplesPerPixel;
    spec.photometric = samplesPerPixel == 3 ? "YBR_PARTIAL_420" : "MONOCHROME2";
    for (int frame = 0; frame < spec.frames; ++frame)
        for (int row = 0; row < spec.rows; ++row)
            for (int column = 0; column < spec.columns; ++column)
                for (int sample = 0; sample < samplesPerPixel; ++sample) {
                    const int block = row / 16 * 4 + column / 16 + frame * 3 + sample * 5;
                    spec.values.push_back(40 + (block % 7) * 28);
                }
    return spec;
}

using fixtures::Load;
using fixtures::Shown;

// Frames in order, then out of order.
constexpr int kVisits[] = {0, 1, 2, 3, 4, 3, 0, 4, 1, 2};

class VideoFrames : public testing::TestWithParam<Codec> {
protected:
    void SetUp() override {
        if (!fixtures::HasVideoEncoder(GetParam().encoder))
            GTEST_SKIP() << "FFmpeg has no encoder " << GetParam().encoder;
    }
    fixtures::TempDir dir;
};

// Each gray frame is exactly the luma FFmpeg's decoder gives for it.
TEST_P(VideoFrames, GrayFramesAreTheDecodersPictures) {
    const fixtures::ImageSpec spec = Video(1);
    const fixtures::EncodedVideo video = fixtures::EncodeVideo(GetParam().encoder, spec);
    const std::vector<std::vector<int>> pictures = fixtures::DecodeLuma(GetParam().encoder, video);
    ASSERT_EQ(pictures.size(), 5u);
    fixtures::WriteVideo(spec, video.Stream(), dir / "gray.dcm", GetParam().syntax);
    for (const int frame : kVisits) {
        const LoadResult result = Load(dir / "gray.dcm", frame);
        ASSERT_EQ(result.status, LoadStatus::LoadedGray)
            << result.reason << ": " << result.condition;
        EXPECT_EQ(result.info.frameCount, 5);
        EXPECT_EQ(Shown(result), pictures[frame]) << "frame " << frame;
    }
}

// A stream of closed groups of pictures is entered at the group of the frame asked for: its
// index holds each group's first packet, and every frame reached at random, backwards and far
// ahead, is exactly the picture the decoder gives for it from the stream's beginning.
TEST_P(VideoFrames, ClosedGroupsAreEnteredWhereTheFrameIs) {
    const fixtures::ImageSpec spec = Video(1, 12);
    const fixtures::EncodedVideo video = fixtures::EncodeVideo(GetParam().encoder, spec, true);
    const std::vector<std::vector<int>> pictures = fixtures::DecodeLuma(GetParam().encoder, video);
    ASSERT_EQ(pictures.size(), 12u);
    Bytes padded = video.Stream();
    padded.resize(padded.size() + 64, 0);
    std::vector<Uint32> starts;
    for (const VideoStreamIndex::Start& start : IndexVideoStream(GetParam().kind, padded).starts)
        starts.push_back(start.packet);
    EXPECT_EQ(starts, (std::vector<Uint32>{0, 4, 8}));
    fixtures::WriteVideo(spec, video.Stream(), dir / "groups.dcm", GetParam().syntax);
    for (const int frame : {11, 0, 5, 4, 9, 10, 3, 8, 7, 6, 1, 2}) {
        const LoadResult result = Load(dir / "groups.dcm", frame);
        ASSERT_EQ(result.status, LoadStatus::LoadedGray)
            << result.reason << ": " << result.condition;
        EXPECT_EQ(Shown(result), pictures[frame]) << "frame " << frame;
    }
}

// Each colour frame shows its own encoded colours, within the codec's loss, inside its blocks.
TEST_P(VideoFrames, ColourFramesShowTheirColours) {
    const fixtures::ImageSpec spec = Video(3);
    fixtures::WriteVideo(spec, fixtures::EncodeVideo(GetParam().encoder, spec).Stream(),
                         dir / "colour.dcm", GetParam().syntax);
    const size_t frameSamples = size_t(spec.rows) * spec.columns * 3;
    for (const int frame : kVisits) {
        const LoadResult result = Load(dir / "colour.dcm", frame);
        ASSERT_EQ(result.status, LoadStatus::LoadedColour)
            << result.reason << ": " << result.condition;
        const std::vector<int> shown = Shown(result);
        ASSERT_EQ(shown.size(), frameSamples);
        // Chroma is stored at half resolution and interpolated back, so block edges blur.
        int worst = 0;
        for (size_t i = 0; i < frameSamples; ++i) {
            const size_t row = i / 3 / spec.columns, column = i / 3 % spec.columns;
            if (row % 16 >= 2 && row % 16 < 14 && column % 16 >= 2 && column % 16 < 14)
                worst = std::max(worst, std::abs(shown[i] - spec.values[frame * frameSamples + i]));
        }
        EXPECT_LE(worst, 12) << "frame " << frame;
    }
}

// A stream cut short, one that is not a stream and one of another size are refused.
TEST_P(VideoFrames, DamagedStreamsAreRefusedWithTheirReason) {
    const fixtures::ImageSpec spec = Video(1);
    const fixtures::EncodedVideo video = fixtures::EncodeVideo(GetParam().encoder, spec);
    fixtures::EncodedVideo cut = video;
    cut.packets.resize(2);
    fixtures::ImageSpec taller = spec;
    taller.rows = 64;
    struct Case {
        const char* name;
        fixtures::ImageSpec spec;
        Bytes stream;
        const char* condition;
    };
    const Case cases[] = {
        {"cut short", spec, cut.Stream(), "Video stream ends before the frame"},
        {"not a stream", spec, Bytes(3000, 0x5A),
         "Video stream damaged: the frame cannot be decoded"},
        {"another size", taller, video.Stream(),
         "Video frame's size differs from the dataset's Rows and Columns"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / (std::string(c.name) + ".dcm");
        fixtures::WriteVideo(c.spec, c.stream, path, GetParam().syntax);
        const LoadResult result = Load(path, 4);
        EXPECT_EQ(result.status, LoadStatus::NotDecoded);
        EXPECT_EQ(result.condition, c.condition);
    }
}

// Whatever byte the stream loses or has flipped, the load returns with the frame shown at its
// size or refused: a cut that leaves no picture whole is refused, never a crash or a hang.
TEST_P(VideoFrames, EveryCutAndFlippedByteReturns) {
    fixtures::ImageSpec spec = Video(1, 2);
    const Bytes stream = fixtures::EncodeVideo(GetParam().encoder, spec).Stream();
    // A file of its own for each trial: the kept decoder knows a file again by its identity.
    int trials = 0;
    const auto expectReturns = [&](const Bytes& damaged, const std::string& trial) {
        const auto path = dir / ("damaged-" + std::to_string(++trials) + ".dcm");
        fixtures::WriteVideo(spec, damaged, path, GetParam().syntax);
        const LoadResult result = Load(path, 1);
        if (result.status == LoadStatus::LoadedGray)
            EXPECT_EQ(Shown(result).size(), size_t(spec.rows) * spec.columns) << trial;
        else
            EXPECT_EQ(result.status, LoadStatus::NotDecoded) << trial;
    };
    for (size_t size = 0; size < stream.size(); ++size)
        expectReturns(Bytes(stream.begin(), stream.begin() + ptrdiff_t(size)),
                      "cut to " + std::to_string(size));
    for (size_t at = 0; at < stream.size(); ++at) {
        Bytes flipped = stream;
        flipped[at] ^= 0xFF;
        expectReturns(flipped, "flipped at " + std::to_string(at));
    }
}

// HEVC's Main 10 profile: 10-bit pictures in samples of 16 bits. Gray frames are exactly the
// decoder's 10-bit luma; colour frames show their colours, brought to 8 bits for the screen.
TEST(HevcMainTen, FramesAreTheDecodersTenBitPictures) {
    const auto tenBit = [](int samplesPerPixel) {
        fixtures::ImageSpec spec = Video(samplesPerPixel);
        spec.bitsAllocated = 16;
        spec.bitsStored = 10;
        for (int32_t& value : spec.values)
            value *= 4;
        return spec;
    };
    fixtures::TempDir dir;
    fixtures::EncodedVideo gray;
    try {
        gray = fixtures::EncodeVideo("libx265", tenBit(1));
    } catch (const std::exception& refused) {
        GTEST_SKIP() << "no 10-bit HEVC encoder: " << refused.what();
    }
    const std::vector<std::vector<int>> pictures = fixtures::DecodeLuma("libx265", gray);
    fixtures::WriteVideo(tenBit(1), gray.Stream(), dir / "gray.dcm", fixtures::kHevcMainTen);
    const fixtures::ImageSpec colour = tenBit(3);
    fixtures::WriteVideo(colour, fixtures::EncodeVideo("libx265", colour).Stream(),
                         dir / "colour.dcm", fixtures::kHevcMainTen);
    const size_t frameSamples = size_t(colour.rows) * colour.columns * 3;
    for (const int frame : kVisits) {
        const LoadResult shownGray = Load(dir / "gray.dcm", frame);
        ASSERT_EQ(shownGray.status, LoadStatus::LoadedGray) << shownGray.condition;
        EXPECT_EQ(Shown(shownGray), pictures[frame]) << "frame " << frame;
        const LoadResult shownColour = Load(dir / "colour.dcm", frame);
        ASSERT_EQ(shownColour.status, LoadStatus::LoadedColour) << shownColour.condition;
        const std::vector<int> shown = Shown(shownColour);
        int worst = 0;
        for (size_t i = 0; i < frameSamples; ++i) {
            const size_t row = i / 3 / colour.columns, column = i / 3 % colour.columns;
            if (row % 16 >= 2 && row % 16 < 14 && column % 16 >= 2 && column % 16 < 14)
                worst = std::max(worst,
                                 std::abs(shown[i] - colour.values[frame * frameSamples + i] / 4));
        }
        EXPECT_LE(worst, 12) << "frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoFrames, testing::ValuesIn(kCodecs),
                         [](const testing::TestParamInfo<Codec>& info) {
                             return std::string(info.param.encoder);
                         });

} // namespace
