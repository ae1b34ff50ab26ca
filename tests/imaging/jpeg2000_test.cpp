// JPEG 2000 pixel data decoded through OpenJPEG, as the toolkit's conversion and the loader
// see it. Files are made with OpenJPEG's encoder, and with OpenJPH's for High-Throughput
// JPEG 2000 (HTJ2K), which the same checks guard.
#include "imaging/DicomLoader.h"
#include "imaging/Jpeg2000Codestream.h"
#include "imaging/Jpeg2000Decoder.h"
#include "platform/TextEncoding.h"
#include "tests/support/Htj2kFixtures.h"
#include "tests/support/Jpeg2000Fixtures.h"
#include "tests/support/LoadInto.h"
#include "tests/support/ToolkitConsole.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>

#include <gtest/gtest.h>

using fixtures::Codestream;
using fixtures::ImageSpec;

namespace {

// The decoder is registered while a test holds one of these.
struct Registered {
    Registered() { Jpeg2000DecoderRegistration::registerCodecs(); }
    ~Registered() { Jpeg2000DecoderRegistration::cleanup(); }
};

ImageSpec Spec(int bitsAllocated, int bitsStored, int pixelRepresentation, int frames = 1) {
    return fixtures::RampImage(17, 23, bitsAllocated, bitsStored, pixelRepresentation, frames);
}

std::unique_ptr<DcmFileFormat> Load(const std::filesystem::path& path) {
    auto file = std::make_unique<DcmFileFormat>();
    EXPECT_TRUE(file->loadFile(path.c_str()).good());
    return file;
}

// Reads value i of raw samples as the file's Bits Stored and Pixel Representation say.
int32_t StoredValue(uint32_t raw, const ImageSpec& spec) {
    const uint32_t value = raw & ((uint32_t{1} << spec.bitsStored) - 1);
    const uint32_t sign = uint32_t{1} << (spec.bitsStored - 1);
    return spec.pixelRepresentation && (value & sign) ? int32_t(value) - int32_t(sign << 1)
                                                      : int32_t(value);
}

std::vector<int32_t> StoredValues(const void* data, size_t count, const ImageSpec& spec) {
    std::vector<int32_t> values;
    for (size_t i = 0; i < count; ++i)
        values.push_back(StoredValue(spec.bitsAllocated == 8 ? static_cast<const Uint8*>(data)[i]
                                                             : static_cast<const Uint16*>(data)[i],
                                     spec));
    return values;
}

std::vector<int32_t> FrameValues(const ImageSpec& spec, int frame) {
    const auto size = static_cast<ptrdiff_t>(spec.rows * spec.columns * spec.samplesPerPixel);
    return {spec.values.begin() + frame * size, spec.values.begin() + (frame + 1) * size};
}

std::wstring Wide(const std::filesystem::path& path) {
    return platform::FromUtf8(path.string());
}

// Classic JPEG 2000 codestreams in the lossless syntax, or HTJ2K ones in the HTJ2K syntax.
struct Coding {
    const char* name;
    std::vector<Codestream> (*encode)(const ImageSpec&);
    void (*write)(const ImageSpec&, const std::filesystem::path&, const std::vector<Codestream>&);
};

const Coding kCodings[] = {
    {"JPEG 2000", [](const ImageSpec& spec) { return fixtures::EncodeJpeg2000Frames(spec); },
     [](const ImageSpec& spec, const std::filesystem::path& path,
        const std::vector<Codestream>& codestreams) {
         fixtures::WriteJpeg2000File(spec, path, codestreams);
     }},
    {"HTJ2K", [](const ImageSpec& spec) { return fixtures::EncodeHtj2kFrames(spec); },
     [](const ImageSpec& spec, const std::filesystem::path& path,
        const std::vector<Codestream>& codestreams) {
         fixtures::WriteHtj2kFile(spec, path, codestreams);
     }},
};

} // namespace

// The conversion to explicit little endian yields the source samples of every frame.
TEST(Jpeg2000, ConversionGivesBackEverySample) {
    ImageSpec colour = Spec(8, 8, 0);
    colour.samplesPerPixel = 3;
    colour.photometric = "YBR_RCT";
    colour.values = fixtures::Ramp(colour, 31);
    const struct {
        const char* name;
        ImageSpec spec;
        int fragmentsPerFrame;
        bool jp2;
        E_TransferSyntax xfer;
    } cases[] = {
        {"8 bits unsigned", Spec(8, 8, 0), 1, false, EXS_JPEG2000LosslessOnly},
        {"8 bits signed in 3 fragments", Spec(8, 8, 1), 3, false, EXS_JPEG2000LosslessOnly},
        {"12 bits unsigned", Spec(16, 12, 0), 1, false, EXS_JPEG2000LosslessOnly},
        {"12 bits signed in 4 fragments", Spec(16, 12, 1), 4, false, EXS_JPEG2000LosslessOnly},
        {"16 bits unsigned, 3 frames", Spec(16, 16, 0, 3), 1, false, EXS_JPEG2000LosslessOnly},
        {"16 bits signed, 3 frames of 2 fragments", Spec(16, 16, 1, 3), 2, false,
         EXS_JPEG2000LosslessOnly},
        {"JP2 files in the lossy syntax", Spec(16, 12, 0, 2), 1, true, EXS_JPEG2000},
        {"colour", colour, 1, false, EXS_JPEG2000LosslessOnly},
    };
    Registered registered;
    fixtures::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "file.dcm";
        fixtures::WriteJpeg2000File(c.spec, path, fixtures::EncodeJpeg2000Frames(c.spec, c.jp2),
                                    c.fragmentsPerFrame, c.xfer);
        const auto file = Load(path);
        DcmDataset& dataset = *file->getDataset();
        ASSERT_TRUE(dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).good());
        ASSERT_TRUE(dataset.canWriteXfer(EXS_LittleEndianExplicit));
        DcmElement* pixels = nullptr;
        ASSERT_TRUE(dataset.findAndGetElement(DCM_PixelData, pixels).good());
        const size_t count = c.spec.values.size();
        ASSERT_GE(pixels->getLength(), count * size_t(c.spec.bitsAllocated / 8));
        Uint8* data = nullptr;
        ASSERT_TRUE(pixels->getUint8Array(data).good());
        EXPECT_EQ(StoredValues(data, count, c.spec), c.spec.values);
        OFString photometric;
        dataset.findAndGetOFString(DCM_PhotometricInterpretation, photometric);
        EXPECT_EQ(photometric, c.spec.samplesPerPixel == 3 ? "RGB" : "MONOCHROME2");
    }
}

// A frame asked for alone decodes from its own fragments, in whatever order frames are asked.
TEST(Jpeg2000, FramesDecodeOneAtATime) {
    Registered registered;
    fixtures::TempDir dir;
    const ImageSpec spec = Spec(16, 12, 1, 3);
    fixtures::WriteJpeg2000File(spec, dir / "frames.dcm", fixtures::EncodeJpeg2000Frames(spec), 3);
    const auto file = Load(dir / "frames.dcm");
    DcmDataset& dataset = *file->getDataset();
    DcmElement* element = nullptr;
    ASSERT_TRUE(dataset.findAndGetElement(DCM_PixelData, element).good());
    auto& pixelData = dynamic_cast<DcmPixelData&>(*element);
    std::vector<Uint16> buffer(size_t(spec.rows * spec.columns));
    for (const Uint32 frame : {2u, 0u, 1u}) {
        SCOPED_TRACE(frame);
        Uint32 startFragment = 0;
        OFString colourModel;
        ASSERT_TRUE(pixelData
                        .getUncompressedFrame(&dataset, frame, startFragment, buffer.data(),
                                              Uint32(buffer.size() * 2), colourModel)
                        .good());
        EXPECT_EQ(StoredValues(buffer.data(), buffer.size(), spec), FrameValues(spec, int(frame)));
        EXPECT_EQ(startFragment, 3 * frame + 4) << "the first fragment of the next frame";
        EXPECT_EQ(colourModel, "MONOCHROME2");
    }
}

namespace {

// The decompression line for each broken file of one coding.
void ExpectDecompressionLines(const Coding& coding) {
    const ImageSpec spec = Spec(16, 12, 0, 2);
    const std::vector<Codestream> good = coding.encode(spec);
    Codestream cut = good[0];
    cut.resize(cut.size() / 2);
    Codestream flipped = good[0];
    for (size_t i = 4; i < 40; ++i)
        flipped[i] ^= 0xFF;
    ImageSpec larger = spec;
    larger.rows = 20;
    ImageSpec eightBits = Spec(8, 8, 0, 2);
    eightBits.photometric = "MONOCHROME2";
    ImageSpec oneFrame = spec;
    oneFrame.frames = 1;
    const struct {
        const char* name;
        ImageSpec spec;
        std::vector<Codestream> codestreams;
        std::string condition;
        int frame = 0;
    } cases[] = {
        {"cut short", spec, {cut, good[1]}, "JPEG 2000 codestream damaged: "},
        {"flipped bytes in the second frame",
         spec,
         {good[0], flipped},
         "JPEG 2000 codestream damaged: ",
         1},
        {"not a codestream", oneFrame, {Codestream(64, 0)}, "JPEG 2000 codestream damaged: "},
        {"other size", larger, good, "JPEG 2000 image is 23 x 17, the dataset declares 23 x 20"},
        {"more bits than allocated", eightBits, good,
         "JPEG 2000 component precision 12 does not fit 8 bits allocated"},
        {"a frame missing",
         spec,
         {good[0]},
         "JPEG 2000 frames not found in the pixel data fragments"},
    };
    fixtures::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "broken.dcm";
        coding.write(c.spec, path, c.codestreams);
        fixtures::CapturedConsole console;
        StudyInfo info;
        Zentrel::CGrayImage<unsigned short> image;
        image.Create(1, 1);
        Zentrel::CColourImage colour;
        const LoadResult result = fixtures::LoadInto(info, Wide(path), image, colour, c.frame);
        EXPECT_EQ(result.status, LoadStatus::NotDecoded);
        const std::string error = ToolkitLines(result, path.string());
        EXPECT_TRUE(error.starts_with("Error: " + c.condition)) << error;
        EXPECT_TRUE(error.ends_with(": decompressing file: " + path.string() + "\n"));
        // OpenJPEG's own messages reach the toolkit's console, as warnings, when it read a
        // damaged codestream.
        const std::vector<std::string> lines = console.lines();
        EXPECT_EQ(!lines.empty(), c.condition.starts_with("JPEG 2000 codestream damaged"));
        for (const std::string& line : lines)
            EXPECT_TRUE(line.starts_with("W: OpenJPEG: ")) << line;
        EXPECT_EQ(image.size(), 1u);
    }
}

} // namespace

// Pixel data that cannot be decoded ends the load in the decompression line, whose condition
// text says why; the image on display stays. Only the frame on display is decoded: a damaged
// second frame fails the load of that frame.
TEST(Jpeg2000, UndecodablePixelDataEndsInTheDecompressionLine) {
    for (const Coding& coding : kCodings) {
        SCOPED_TRACE(coding.name);
        ExpectDecompressionLines(coding);
    }
}

// Whatever byte a codestream loses or has flipped, decoding returns: a cut always fails, and so
// does a flip in the image's size or offset (bytes 8 to 23, in the SIZ marker segment that
// follows the 2-byte SOC marker), since the size no longer matches the dataset's. A flip
// elsewhere may decode to other samples.
TEST(Jpeg2000, DamagedCodestreamsNeverOverrun) {
    const ImageSpec spec = Spec(16, 12, 1);
    const Jpeg2000Frame frame{spec.rows, spec.columns, 1, 16};
    std::vector<uint8_t> out(frame.bytes());
    fixtures::CapturedConsole quiet; // OpenJPEG's hundreds of warnings
    for (const Coding& coding : kCodings) {
        SCOPED_TRACE(coding.name);
        const Codestream codestream = coding.encode(spec)[0];
        ASSERT_EQ(DecodeJpeg2000(codestream, frame, out), "");
        for (size_t size = 0; size < codestream.size(); ++size)
            EXPECT_NE(DecodeJpeg2000({codestream.data(), size}, frame, out), "") << size;
        for (size_t at = 0; at < codestream.size(); ++at) {
            Codestream flipped = codestream;
            flipped[at] ^= 0xFF;
            const std::string failure = DecodeJpeg2000(flipped, frame, out);
            if (at >= 8 && at < 24) {
                EXPECT_NE(failure, "") << at;
            }
        }
    }
}

// Registration is counted once: a second registration changes nothing, and one cleanup
// removes the decoder.
TEST(Jpeg2000, RegistrationIsIdempotent) {
    fixtures::TempDir dir;
    const ImageSpec spec = Spec(16, 12, 0);
    fixtures::WriteJpeg2000File(spec, dir / "file.dcm", fixtures::EncodeJpeg2000Frames(spec));
    auto converts = [&] {
        return Load(dir / "file.dcm")
            ->getDataset()
            ->chooseRepresentation(EXS_LittleEndianExplicit, nullptr)
            .good();
    };
    Jpeg2000DecoderRegistration::cleanup(); // a load that failed leaves the decoders registered
    EXPECT_FALSE(converts());
    Jpeg2000DecoderRegistration::registerCodecs();
    Jpeg2000DecoderRegistration::registerCodecs();
    EXPECT_TRUE(converts());
    Jpeg2000DecoderRegistration::cleanup();
    EXPECT_FALSE(converts());
    Jpeg2000DecoderRegistration::cleanup();
}
