// High-Throughput JPEG 2000 files: made with OpenJPH's encoder, wrapped in DICOM through the
// toolkit, and loaded as the viewer loads them.
#include "imaging/DicomLoader.h"
#include "imaging/HighThroughputJpeg2000.h"
#include "imaging/Jpeg2000Codestream.h"
#include "platform/TextEncoding.h"
#include "tests/support/ColourReference.h"
#include "tests/support/Htj2kFixtures.h"
#include "tests/support/LoadInto.h"
#include "tests/support/ShownValues.h"
#include "tests/support/ToolkitConsole.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvrobow.h>
#include <dcmtk/dcmdata/dcvrus.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

using fixtures::Codestream;
using fixtures::ImageSpec;

namespace {

// Partial code blocks at the right and bottom edges.
ImageSpec Spec(int bitsAllocated, int bitsStored, int pixelRepresentation, int frames = 1) {
    return fixtures::RampImage(37, 45, bitsAllocated, bitsStored, pixelRepresentation, frames);
}

ImageSpec Rgb() {
    ImageSpec spec = Spec(8, 8, 0);
    spec.samplesPerPixel = 3;
    spec.photometric = "YBR_RCT";
    spec.values = fixtures::Ramp(spec, 31);
    return spec;
}

std::wstring Wide(const std::filesystem::path& path) {
    return platform::FromUtf8(path.string());
}

// The samples the gray image holds for stored values without rescaling.
std::vector<unsigned short> GraySamples(const std::vector<int32_t>& values) {
    std::vector<unsigned short> samples;
    for (int32_t value : values)
        samples.push_back(
            static_cast<unsigned short>(std::clamp(value + kModalityOffset, 0, kMaxSample)));
    return samples;
}

std::vector<int32_t> FrameValues(const ImageSpec& spec, int frame) {
    const auto size = static_cast<ptrdiff_t>(spec.rows * spec.columns * spec.samplesPerPixel);
    return {spec.values.begin() + frame * size, spec.values.begin() + (frame + 1) * size};
}

// The colours of stored RGB values, pixel by pixel.
std::vector<fixtures::Rgb> Colours(const std::vector<int32_t>& values) {
    std::vector<fixtures::Rgb> colours;
    for (size_t i = 0; i + 2 < values.size(); i += 3)
        colours.push_back({values[i], values[i + 1], values[i + 2]});
    return colours;
}

// The first fragment of a file's pixel data.
Codestream FirstFragment(const std::filesystem::path& path) {
    DcmFileFormat file;
    DcmElement* element = nullptr;
    DcmPixelSequence* fragments = nullptr;
    DcmPixelItem* item = nullptr;
    Uint8* data = nullptr;
    if (file.loadFile(path.c_str()).bad() ||
        file.getDataset()->findAndGetElement(DCM_PixelData, element).bad() ||
        dynamic_cast<DcmPixelData&>(*element)
            .getEncapsulatedRepresentation(file.getDataset()->getOriginalXfer(), nullptr, fragments)
            .bad() ||
        fragments->getItem(item, 1).bad() || item->getUint8Array(data).bad())
        return {};
    return Codestream(data, data + item->getLength());
}

} // namespace

// Monochrome images of 8 to 16 bits, signed and unsigned, in each of the three syntaxes and in
// one or several fragments, load sample for sample, each frame of a two-frame file on its own.
TEST(Htj2k, MonochromeFramesLoadSampleForSample) {
    const struct {
        const char* name;
        ImageSpec spec;
        const char* uid;
        int fragmentsPerFrame;
    } cases[] = {
        {"8 bits unsigned", Spec(8, 8, 0), fixtures::kHtj2kLossless, 1},
        {"8 bits signed, 3 fragments", Spec(8, 8, 1), fixtures::kHtj2kRpclLossless, 3},
        {"12 bits unsigned", Spec(16, 12, 0), fixtures::kHtj2k, 1},
        {"12 bits signed", Spec(16, 12, 1), fixtures::kHtj2kLossless, 2},
        {"16 bits unsigned, 2 frames", Spec(16, 16, 0, 2), fixtures::kHtj2kRpclLossless, 1},
        {"16 bits signed, 2 frames of 2 fragments", Spec(16, 16, 1, 2), fixtures::kHtj2kLossless,
         2},
    };
    fixtures::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "file.dcm";
        fixtures::WriteHtj2kFile(c.spec, path, fixtures::EncodeHtj2kFrames(c.spec), c.uid,
                                 c.fragmentsPerFrame);
        for (int frame = 0; frame < c.spec.frames; ++frame) {
            StudyInfo info;
            Zentrel::CGrayImage<unsigned short> image;
            Zentrel::CColourImage colour;
            const LoadResult result = fixtures::LoadInto(info, Wide(path), image, colour, frame);
            ASSERT_EQ(result.status, LoadStatus::LoadedGray) << result.reason;
            EXPECT_EQ(result.info.frameCount, c.spec.frames);
            EXPECT_EQ(info.transferSyntax, HighThroughputSyntaxName(c.uid));
            ASSERT_EQ(image.m_nWidth, c.spec.columns);
            ASSERT_EQ(image.m_nHeight, c.spec.rows);
            const std::vector<int32_t> values = FrameValues(c.spec, frame);
            const fixtures::StoodFor stood = fixtures::ValuesStoodFor(image, result.info);
            EXPECT_EQ(stood.exact, std::vector<double>(values.begin(), values.end()))
                << "frame " << frame;
            for (size_t i = 0; i < values.size(); ++i)
                ASSERT_NEAR(stood.bySample[i], values[i], stood.step / 2) << "frame " << frame;
        }
    }
}

// Bits Stored 12 and High Bit 11 over 16-bit values: the bits above are not the value's.
void TwelveBitsStored(DcmDataset& dataset) {
    dataset.putAndInsertUint16(DCM_BitsStored, 12);
    dataset.putAndInsertUint16(DCM_HighBit, 11);
}

// A Modality LUT of 65536 entries, 16 bits each: stored value v becomes 3 v + 7, wrapped.
void ModalityLut(DcmDataset& dataset) {
    DcmItem* item = nullptr;
    dataset.findOrCreateSequenceItem(DCM_ModalityLUTSequence, item, -2);
    const Uint16 descriptor[3] = {0, 0, 16};
    std::vector<Uint16> table(65536);
    for (size_t v = 0; v < table.size(); ++v)
        table[v] = static_cast<Uint16>(3 * v + 7);
    auto* descriptorElement = new DcmUnsignedShort(DcmTag(DCM_LUTDescriptor, EVR_US));
    descriptorElement->putUint16Array(descriptor, 3);
    // Words, as a table longer than a US value's 16-bit length allows.
    auto* data = new DcmOtherByteOtherWord(DcmTag(DCM_LUTData, EVR_OW));
    data->putUint16Array(table.data(), static_cast<unsigned long>(table.size()));
    item->insert(descriptorElement);
    item->insert(data);
}

// Whatever the modality transform, a monochrome HTJ2K frame shows what the same image stored
// uncompressed shows through the toolkit: the plain transforms the loader applies itself (no
// rescale, slope 1 with a whole intercept, values clamped at both ends, MONOCHROME1, bits above
// Bits Stored), and those it leaves to the toolkit.
TEST(Htj2k, GrayFramesShowWhatTheirUncompressedImageShows) {
    const auto with = [](ImageSpec spec, const char* slope, const char* intercept) {
        spec.rescaleSlope = slope;
        spec.rescaleIntercept = intercept;
        return spec;
    };
    const auto edited = [](ImageSpec spec, std::function<void(DcmDataset&)> edit) {
        spec.edit = std::move(edit);
        return spec;
    };
    ImageSpec monochrome1 = Spec(8, 8, 0);
    monochrome1.photometric = "MONOCHROME1";
    ImageSpec xRay = with(Spec(16, 12, 0), "1", "100");
    xRay.attributes = {{DCM_SOPClassUID, UID_XRayAngiographicImageStorage}};
    const struct {
        const char* name;
        ImageSpec spec;
    } cases[] = {
        {"CT: 12 bits signed, slope 1, intercept -1024", with(Spec(16, 12, 1), "1", "-1024")},
        {"16 bits unsigned, intercept 1000: beyond the samples",
         with(Spec(16, 16, 0), "1.0", "1000")},
        {"16 bits signed, no rescale: beyond the samples", Spec(16, 16, 1)},
        {"8 bits, MONOCHROME1", monochrome1},
        {"bits above Bits Stored", edited(Spec(16, 16, 0), TwelveBitsStored)},
        {"slope 2.5, intercept -3.7", with(Spec(16, 12, 1), "2.5", "-3.7")},
        {"intercept without slope", with(Spec(16, 12, 0), "", "-1024")},
        {"X-ray angiography with rescale", xRay},
        {"Modality LUT", edited(Spec(16, 16, 0), ModalityLut)},
    };
    fixtures::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::WriteHtj2kFile(c.spec, dir / "htj2k.dcm", fixtures::EncodeHtj2kFrames(c.spec));
        fixtures::WriteFile(c.spec, dir / "plain.dcm");
        StudyInfo info;
        Zentrel::CGrayImage<unsigned short> htj2k, plain;
        Zentrel::CColourImage colour;
        ASSERT_EQ(fixtures::LoadInto(info, Wide(dir / "plain.dcm"), plain, colour).status,
                  LoadStatus::LoadedGray);
        const fixtures::StoodFor plainValues = fixtures::ValuesStoodFor(plain, info);
        const bool plainSpread = !ScaleOf(info.exactValues.get()).IsIdentity();
        const LoadResult result = fixtures::LoadInto(info, Wide(dir / "htj2k.dcm"), htj2k, colour);
        ASSERT_EQ(result.status, LoadStatus::LoadedGray) << result.reason;
        EXPECT_EQ(htj2k.m_nWidth, plain.m_nWidth);
        EXPECT_EQ(htj2k.m_nHeight, plain.m_nHeight);
        EXPECT_EQ(htj2k.m_bInverted, plain.m_bInverted);
        const fixtures::StoodFor values = fixtures::ValuesStoodFor(htj2k, result.info);
        if (!plainSpread && ScaleOf(result.info.exactValues.get()).IsIdentity()) {
            EXPECT_EQ(std::vector<unsigned short>(htj2k.begin(), htj2k.end()),
                      std::vector<unsigned short>(plain.begin(), plain.end()));
        } else {
            // Spread over the samples from the toolkit's values cut to whole numbers or from the
            // exact ones: each sample stands for the same value within a step and the cut.
            ASSERT_EQ(values.bySample.size(), plainValues.bySample.size());
            for (size_t i = 0; i < values.bySample.size(); ++i)
                ASSERT_NEAR(values.bySample[i], plainValues.bySample[i],
                            std::max(values.step, plainValues.step) + 1)
                    << i;
        }
    }
}

// An irreversible codestream (the lossy syntax) decodes close to its source.
TEST(Htj2k, LossyFrameLoadsCloseToItsSource) {
    const ImageSpec spec = Spec(16, 12, 0);
    fixtures::TempDir dir;
    fixtures::WriteHtj2kFile(spec, dir / "lossy.dcm",
                             fixtures::EncodeHtj2kFrames(spec, {.reversible = false}),
                             fixtures::kHtj2k);
    StudyInfo info;
    Zentrel::CGrayImage<unsigned short> image;
    Zentrel::CColourImage colour;
    ASSERT_EQ(fixtures::LoadInto(info, Wide(dir / "lossy.dcm"), image, colour).status,
              LoadStatus::LoadedGray);
    const std::vector<unsigned short> expected = GraySamples(spec.values);
    ASSERT_EQ(image.size(), expected.size());
    int worst = 0;
    for (size_t i = 0; i < expected.size(); ++i)
        worst = std::max(worst, std::abs(int(image.begin()[i]) - int(expected[i])));
    EXPECT_LE(worst, 8);
}

// Colour frames show in colour, the colour transform undone, each frame of a two-frame file on
// its own; the corpus file shows what OpenJPH alone makes of its codestream.
TEST(Htj2k, ColourFramesShowInColour) {
    fixtures::TempDir dir;
    ImageSpec rgb = Rgb();
    rgb.frames = 2;
    rgb.values = fixtures::Ramp(rgb, 31);
    fixtures::WriteHtj2kFile(rgb, dir / "rgb.dcm", fixtures::EncodeHtj2kFrames(rgb),
                             fixtures::kHtj2kRpclLossless);
    struct Case {
        std::filesystem::path path;
        int frame;
        std::vector<fixtures::Rgb> expected;
    };
    std::vector<Case> cases = {
        {dir / "rgb.dcm", 0, Colours(FrameValues(rgb, 0))},
        {dir / "rgb.dcm", 1, Colours(FrameValues(rgb, 1))},
    };
    const auto corpus = fixtures::SamplesDir() / "HTJ2KLossless_08_RGB.dcm";
    if (fixtures::SamplesPresent())
        cases.push_back(
            {corpus, 0, Colours(fixtures::DecodeHtj2kWithOpenJph(FirstFragment(corpus)))});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string() + " frame " + std::to_string(c.frame));
        StudyInfo info;
        Zentrel::CGrayImage<unsigned short> gray;
        Zentrel::CColourImage colour;
        const LoadResult result = fixtures::LoadInto(info, Wide(c.path), gray, colour, c.frame);
        ASSERT_EQ(result.status, LoadStatus::LoadedColour) << result.reason;
        EXPECT_FALSE(c.expected.empty());
        EXPECT_EQ(fixtures::Pixels(colour), c.expected);
    }
    SKIP_WITHOUT_SAMPLES(); // the fixtures were checked; the corpus file was not
}

// Where a marker segment begins in codestream: at the first occurrence of 0xFF, code.
size_t MarkerAt(const Codestream& codestream, uint8_t code) {
    const uint8_t marker[] = {0xFF, code};
    const auto at = std::search(codestream.begin(), codestream.end(), marker, marker + 2);
    if (at == codestream.end())
        throw std::runtime_error("codestream lacks the marker");
    return size_t(at - codestream.begin());
}

constexpr uint8_t kSot = 0x90, kSop = 0x91, kEph = 0x92, kSod = 0x93, kCod = 0x52;

// Tile data holding a marker code is refused before OpenJPEG's block decoder sees it (its
// assertion on such code-block data would end the process). Found by flipping every byte; SOP
// and EPH codes (0x91, 0x92) in a codestream whose coding style does not use them were let
// through and ended the process.
TEST(Htj2k, MarkerCodeInTileDataIsRefused) {
    const ImageSpec spec = Spec(16, 12, 1);
    const Codestream codestream = fixtures::EncodeHtj2k(spec, 0);
    const size_t body = MarkerAt(codestream, kSod) + 2;
    ASSERT_LT(body + 8, codestream.size());
    const Jpeg2000Frame frame{spec.rows, spec.columns, 1, 16};
    std::vector<uint8_t> out(frame.bytes());
    fixtures::CapturedConsole quiet;
    for (const uint8_t code : {kSot, kSop, kEph, uint8_t{0xA5}, uint8_t{0xFF}}) {
        Codestream damaged = codestream;
        damaged[body + 6] = 0xFF;
        damaged[body + 7] = code;
        EXPECT_EQ(DecodeJpeg2000(damaged, frame, out),
                  "JPEG 2000 codestream damaged: a marker code within the tile data")
            << int(code);
    }
}

// Where the COD segment says SOP marker segments are used, one before the first packet is read
// over, and the frame decodes as without it.
TEST(Htj2k, SopSegmentWhereTheCodingStyleAllowsIt) {
    const ImageSpec spec = Spec(16, 12, 1);
    const Codestream codestream = fixtures::EncodeHtj2k(spec, 0);
    const Jpeg2000Frame frame{spec.rows, spec.columns, 1, 16};
    std::vector<uint8_t> expected(frame.bytes()), out(frame.bytes());
    ASSERT_EQ(DecodeJpeg2000(codestream, frame, expected), "");

    Codestream withSop = codestream;
    withSop[MarkerAt(withSop, kCod) + 4] |= 0x02;
    const size_t psot = MarkerAt(withSop, kSot) + 6;
    uint32_t length = 0;
    for (size_t b = 0; b < 4; ++b)
        length = (length << 8) | withSop[psot + b];
    length += 6;
    for (size_t b = 0; b < 4; ++b)
        withSop[psot + b] = static_cast<uint8_t>(length >> (8 * (3 - b)));
    const uint8_t sop[] = {0xFF, kSop, 0, 4, 0, 0};
    withSop.insert(withSop.begin() + ptrdiff_t(MarkerAt(withSop, kSod) + 2), sop, sop + 6);
    fixtures::CapturedConsole quiet;
    EXPECT_EQ(DecodeJpeg2000(withSop, frame, out), "");
    EXPECT_EQ(out, expected);
}

// The renderer names the syntax.
TEST(Htj2k, RendererNamesTheSyntax) {
    fixtures::TempDir dir;
    const ImageSpec spec = Spec(16, 12, 0);
    for (const char* uid : {fixtures::kHtj2kLossless, fixtures::kHtj2kRpclLossless}) {
        fixtures::WriteHtj2kFile(spec, dir / "file.dcm", fixtures::EncodeHtj2kFrames(spec), uid);
        const std::string command = std::string(TAVIMO_RENDER_PATH) + " --info '" +
                                    (dir / "file.dcm").string() + "' 2>/dev/null";
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        char buffer[256];
        while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        EXPECT_EQ(pclose(pipe), 0);
        EXPECT_NE(out.find(std::string("transferSyntax: ") + HighThroughputSyntaxName(uid) +
                           "\nsize: 45x37\n"),
                  std::string::npos)
            << out;
    }
}
