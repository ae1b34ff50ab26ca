// Frames in fragments of their own (Deflated Image Frame Compression, Encapsulated Uncompressed,
// JPEG XL) and 1-bit images: every frame shows its own samples, and a damaged or mismatched frame
// is refused with the reason, never shown wrong.
#include "tests/support/DicomFixtures.h"
#include "tests/support/FragmentFixtures.h"
#include "tests/support/ShownValues.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using fixtures::Bytes;

// Inflates a raw deflate stream whole, however long it is.
Bytes Inflate(const Uint8* data, size_t size) {
    z_stream stream{};
    inflateInit2(&stream, -MAX_WBITS);
    Bytes out;
    Bytes chunk(65536);
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = chunk.data();
        stream.avail_out = static_cast<uInt>(chunk.size());
        status = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - stream.avail_out));
    }
    inflateEnd(&stream);
    return out;
}

// Samples of a frame of 1-bit data, least significant bit first, from bit offset first on.
std::vector<int> Bits(const Bytes& bytes, size_t first, size_t count) {
    std::vector<int> bits;
    for (size_t i = first; i < first + count; ++i)
        bits.push_back((bytes[i / 8] >> (i % 8)) & 1);
    return bits;
}

using fixtures::Load;
using fixtures::Shown;

fixtures::ImageSpec EightBit(int frames) {
    fixtures::ImageSpec spec;
    spec.rows = 5;
    spec.columns = 7;
    spec.frames = frames;
    spec.bitsAllocated = spec.bitsStored = 8;
    spec.values = fixtures::Ramp(spec, 7);
    return spec;
}

std::vector<int> FrameValues(const fixtures::ImageSpec& spec, int frame) {
    const size_t size = size_t(spec.rows) * spec.columns * spec.samplesPerPixel;
    return {spec.values.begin() + frame * size, spec.values.begin() + (frame + 1) * size};
}

// 5 x 7 frames of one bit: 35 bits each, so every frame after the first starts within a byte.
TEST(OneBitImages, EveryFrameShowsItsBits) {
    fixtures::TempDir dir;
    fixtures::ImageSpec spec = EightBit(3);
    spec.bitsAllocated = spec.bitsStored = 1;
    spec.values = fixtures::Ramp(spec, 3);
    fixtures::WriteFile(spec, dir / "bits.dcm");
    for (int frame = 0; frame < spec.frames; ++frame) {
        const LoadResult result = Load(dir / "bits.dcm", frame);
        ASSERT_EQ(result.status, LoadStatus::LoadedGray) << result.reason;
        EXPECT_EQ(Shown(result), FrameValues(spec, frame)) << "frame " << frame;
    }
}

// 8- and 16-bit gray frames and 8-bit colour ones, deflated, as they are or in lossless JPEG XL,
// each in a fragment of its own.
TEST(FragmentFrames, EveryFrameShowsItsOwnSamples) {
    fixtures::TempDir dir;
    fixtures::ImageSpec sixteen = EightBit(3);
    sixteen.bitsAllocated = 16;
    sixteen.bitsStored = 12;
    sixteen.values = fixtures::Ramp(sixteen, 301);
    fixtures::ImageSpec rgb = EightBit(3);
    rgb.samplesPerPixel = 3;
    rgb.photometric = "RGB";
    rgb.values = fixtures::Ramp(rgb, 11);
    for (const fixtures::ImageSpec& spec : {EightBit(3), sixteen, rgb}) {
        for (const char* syntax : {fixtures::kDeflatedFrames, fixtures::kEncapsulatedUncompressed,
                                   fixtures::kJpegXlLossless}) {
            SCOPED_TRACE(std::string(syntax) + ", " + std::to_string(spec.bitsAllocated) +
                         " bits, " + spec.photometric);
            fixtures::WriteFragmentFrames(spec, dir / "frames.dcm", syntax);
            for (int frame = 0; frame < spec.frames; ++frame) {
                const LoadResult result = Load(dir / "frames.dcm", frame);
                ASSERT_TRUE(result.Shown()) << result.reason << ": " << result.condition;
                EXPECT_EQ(result.info.frameCount, 3);
                EXPECT_EQ(Shown(result), FrameValues(spec, frame)) << "frame " << frame;
            }
        }
    }
}

// Lossy JPEG XL shows what the library decodes, near the encoded values.
TEST(FragmentFrames, LossyJpegXlShowsNearItsValues) {
    fixtures::TempDir dir;
    fixtures::ImageSpec spec = EightBit(1);
    spec.rows = spec.columns = 32;
    spec.values.assign(32 * 32, 0);
    for (int i = 0; i < 32 * 32; ++i)
        spec.values[i] = 60 + (i % 32) * 4; // a smooth ramp
    fixtures::WriteFragmentFrames(spec, dir / "lossy.dcm", fixtures::kJpegXl);
    const LoadResult result = Load(dir / "lossy.dcm", 0);
    ASSERT_EQ(result.status, LoadStatus::LoadedGray) << result.reason << ": " << result.condition;
    const std::vector<int> shown = Shown(result);
    ASSERT_EQ(shown.size(), spec.values.size());
    for (size_t i = 0; i < shown.size(); ++i)
        ASSERT_NEAR(shown[i], spec.values[i], 8) << "sample " << i;
}

// The first fragment of a file's encapsulated pixel data.
Bytes FirstFragment(const std::filesystem::path& path) {
    DcmFileFormat file;
    DcmElement* element = nullptr;
    DcmPixelSequence* fragments = nullptr;
    DcmPixelItem* fragment = nullptr;
    Uint8* bytes = nullptr;
    if (file.loadFile(path.c_str()).bad() ||
        file.getDataset()->findAndGetElement(DCM_PixelData, element).bad() ||
        static_cast<DcmPixelData*>(element)
            ->getEncapsulatedRepresentation(file.getDataset()->getOriginalXfer(), nullptr,
                                            fragments)
            .bad() ||
        fragments->getItem(fragment, 1).bad() || fragment->getUint8Array(bytes).bad())
        return {};
    return Bytes(bytes, bytes + fragment->getLength());
}

// JPEG recompression: a JPEG baseline frame's own codestream, recompressed by libjxl, shows
// what the toolkit's JPEG decoder shows for the JPEG file, within the two decoders' rounding
// (libjxl's inverse transform is exact where libjpeg's is in integers).
TEST(FragmentFrames, RecompressedJpegShowsTheJpegFramesPicture) {
    fixtures::ImageSpec spec = EightBit(1);
    spec.rows = 48;
    spec.columns = 64;
    spec.values = fixtures::Ramp(spec, 3);
    for (int32_t& value : spec.values)
        value %= 256;
    fixtures::TempDir dir;
    fixtures::WriteFile(spec, dir / "jpeg.dcm", EXS_JPEGProcess1);
    const Bytes jpeg = FirstFragment(dir / "jpeg.dcm");
    ASSERT_FALSE(jpeg.empty());
    fixtures::ImageSpec header = spec;
    header.values.clear();
    fixtures::WriteFragments(*fixtures::MakeFile(header), {fixtures::RecompressJpeg(jpeg)},
                             dir / "recompressed.dcm", fixtures::kJpegXlRecompression);
    const LoadResult fromJpeg = Load(dir / "jpeg.dcm", 0);
    const LoadResult recompressed = Load(dir / "recompressed.dcm", 0);
    ASSERT_EQ(fromJpeg.status, LoadStatus::LoadedGray) << fromJpeg.condition;
    ASSERT_EQ(recompressed.status, LoadStatus::LoadedGray) << recompressed.condition;
    const std::vector<int> expected = Shown(fromJpeg), shown = Shown(recompressed);
    ASSERT_EQ(shown.size(), expected.size());
    int worst = 0, total = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        worst = std::max(worst, std::abs(shown[i] - expected[i]));
        total += std::abs(shown[i] - expected[i]);
    }
    EXPECT_LE(worst, 3);
    EXPECT_LT(double(total) / double(shown.size()), 1.0) << "mean difference";
}

// The public 3-frame segmentation: each frame as an inflate of its own fragment gives it.
TEST(DeflatedFrames, SegmentationSampleShowsTheInflatedBitsOfEachFrame) {
    SKIP_WITHOUT_SAMPLES();
    const auto path = fixtures::SamplesDir() / "liver_deflate.dcm";
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    DcmElement* element = nullptr;
    DcmPixelSequence* fragments = nullptr;
    ASSERT_TRUE(file.getDataset()->findAndGetElement(DCM_PixelData, element).good());
    ASSERT_TRUE(static_cast<DcmPixelData*>(element)
                    ->getEncapsulatedRepresentation(EXS_LittleEndianExplicit, nullptr, fragments)
                    .good());
    for (int frame = 0; frame < 3; ++frame) {
        DcmPixelItem* fragment = nullptr;
        Uint8* bytes = nullptr;
        ASSERT_TRUE(fragments->getItem(fragment, frame + 1).good());
        ASSERT_TRUE(fragment->getUint8Array(bytes).good());
        const Bytes inflated = Inflate(bytes, fragment->getLength());
        const LoadResult result = Load(path, frame);
        ASSERT_EQ(result.status, LoadStatus::LoadedGray) << result.reason;
        EXPECT_EQ(Shown(result), Bits(inflated, 0, 512 * 512)) << "frame " << frame;
    }
}

// A frame that does not come out as exactly its frame's bytes is refused with the reason.
TEST(FragmentFrames, DamagedFramesAreRefusedWithTheirReason) {
    const fixtures::ImageSpec spec = EightBit(2);
    const Bytes longer(36, 1), shorter(34, 1);
    struct Case {
        const char* name;
        const char* syntax;
        std::function<void(int, Bytes&)> change;
        const char* condition;
    };
    const char* deflated = fixtures::kDeflatedFrames;
    const char* encapsulated = fixtures::kEncapsulatedUncompressed;
    const char* jpegXl = fixtures::kJpegXlLossless;
    const Case cases[] = {
        {"cut short", deflated, [](int, Bytes& s) { s.resize(s.size() / 2); },
         "Deflated frame damaged: its stream ends early"},
        {"not a deflate stream", deflated, [](int, Bytes& s) { s[0] = 0xFF; },
         "Deflated frame damaged: its stream cannot be inflated"},
        {"a longer frame", deflated, [&](int, Bytes& s) { s = fixtures::Deflate(longer); },
         "Deflated frame holds more bytes than its frame"},
        {"a shorter frame", deflated, [&](int, Bytes& s) { s = fixtures::Deflate(shorter); },
         "Deflated frame holds fewer bytes than its frame"},
        {"a longer frame", encapsulated,
         [&](int, Bytes& s) {
             s = longer;
             s.push_back(1);
         },
         "Encapsulated frame holds more bytes than its frame"},
        {"a shorter frame", encapsulated, [&](int, Bytes& s) { s.resize(30); },
         "Encapsulated frame holds fewer bytes than its frame"},
        {"cut short", jpegXl, [](int, Bytes& s) { s.resize(s.size() / 2); },
         "JPEG XL codestream damaged or cut short"},
        {"not a codestream", jpegXl, [](int, Bytes& s) { s.assign(s.size(), 0x5A); },
         "JPEG XL codestream damaged or cut short"},
        {"another size", jpegXl,
         [&](int, Bytes& s) {
             fixtures::ImageSpec other = spec;
             other.rows = 6;
             s = fixtures::EncodeJpegXl(Bytes(42, 7), other, true);
         },
         "JPEG XL codestream does not match the dataset's pixel layout"},
    };
    fixtures::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.syntax) + ": " + c.name);
        fixtures::WriteFragmentFrames(spec, dir / "damaged.dcm", c.syntax, c.change);
        const LoadResult result = Load(dir / "damaged.dcm", 1);
        EXPECT_EQ(result.status, LoadStatus::NotDecoded);
        EXPECT_EQ(result.condition, c.condition);
        EXPECT_TRUE(result.image.AsGray() == nullptr);
    }
}

// Whatever byte a deflated or JPEG XL frame loses or has flipped, the load returns: a cut is
// refused, a flip refused or shown at the frame's size (raw deflate has no checksum, so a flip
// may inflate to other bytes of the right length).
TEST(FragmentFrames, EveryCutAndFlippedByteReturns) {
    const fixtures::ImageSpec spec = EightBit(2);
    fixtures::TempDir dir;
    for (const char* syntax : {fixtures::kDeflatedFrames, fixtures::kJpegXlLossless}) {
        Bytes good;
        fixtures::WriteFragmentFrames(spec, dir / "good.dcm", syntax, [&](int frame, Bytes& s) {
            if (frame == 1)
                good = s;
        });
        const auto load = [&](const Bytes& damaged) {
            fixtures::WriteFragmentFrames(spec, dir / "damaged.dcm", syntax,
                                          [&](int frame, Bytes& s) {
                                              if (frame == 1)
                                                  s = damaged;
                                          });
            return Load(dir / "damaged.dcm", 1);
        };
        // A fragment is padded to even length with a zero, which stands in for a cut last byte
        // (deflate's last byte may hold only the end of the stream's bits): not a cut.
        const size_t restored = good.size() % 2 == 0 ? 1 : 0;
        for (size_t size = 0; size + restored < good.size(); ++size)
            EXPECT_EQ(load(Bytes(good.begin(), good.begin() + ptrdiff_t(size))).status,
                      LoadStatus::NotDecoded)
                << syntax << " cut to " << size;
        for (size_t at = 0; at < good.size(); ++at) {
            Bytes flipped = good;
            flipped[at] ^= 0xFF;
            const LoadResult result = load(flipped);
            if (result.status == LoadStatus::LoadedGray)
                EXPECT_EQ(Shown(result).size(), size_t(spec.rows) * spec.columns)
                    << syntax << " flipped at " << at;
            else
                EXPECT_EQ(result.status, LoadStatus::NotDecoded) << syntax << " flipped at " << at;
        }
    }
}

} // namespace
