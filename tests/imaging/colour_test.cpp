// Colour images: fixtures of known colours in every interpretation, planar configuration,
// depth and transfer syntax, and the colour samples of the corpus, against the RGB values that
// their stored values stand for, computed here without the toolkit.
#include "imaging/DicomLoader.h"
#include "platform/TextEncoding.h"
#include "tests/support/ColourReference.h"
#include "tests/support/DicomFixtures.h"
#include "tests/support/LoadInto.h"
#include "tests/support/ToolkitConsole.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <gtest/gtest.h>

using fixtures::ImageSpec;
using fixtures::Rgb;
using Zentrel::CColourImage;

namespace {

// The picture: 2 rows of 16 columns, each colour two columns wide (so that the pixel pairs of
// 4:2:2 share one colour); the second row holds them in reverse order.
const std::vector<Rgb> kColours = {{255, 0, 0}, {0, 255, 0},  {0, 0, 255},     {255, 255, 255},
                                   {0, 0, 0},   {64, 64, 64}, {128, 128, 128}, {192, 192, 192}};
constexpr int kRows = 2;
constexpr int kColumns = 16;

Rgb PictureColour(int row, int column) {
    const int k = column / 2;
    return kColours[row == 0 ? k : kColours.size() - 1 - k];
}

std::vector<Rgb> PictureColours() {
    std::vector<Rgb> picture;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
            picture.push_back(PictureColour(row, column));
    return picture;
}

ImageSpec ColourSpec(const std::string& photometric, int bits, int planar) {
    ImageSpec spec;
    spec.rows = kRows;
    spec.columns = kColumns;
    spec.bitsAllocated = spec.bitsStored = bits;
    spec.samplesPerPixel = 3;
    spec.planarConfiguration = planar;
    spec.photometric = photometric;
    return spec;
}

// Stores three samples per pixel, pixel by pixel or plane by plane.
void StoreSamples(ImageSpec& spec, const std::vector<std::array<int32_t, 3>>& samples) {
    spec.values.assign(samples.size() * 3, 0);
    for (size_t p = 0; p < samples.size(); ++p)
        for (size_t c = 0; c < 3; ++c)
            spec.values[spec.planarConfiguration ? c * samples.size() + p : p * 3 + c] =
                samples[p][c];
}

ImageSpec RgbSpec(int bits, int planar) {
    ImageSpec spec = ColourSpec("RGB", bits, planar);
    std::vector<std::array<int32_t, 3>> samples;
    const int32_t scale = bits == 16 ? 257 : 1;
    for (const Rgb& c : PictureColours())
        samples.push_back({c.red * scale, c.green * scale, c.blue * scale});
    StoreSamples(spec, samples);
    return spec;
}

ImageSpec YbrFullSpec(int bits, int planar) {
    ImageSpec spec = ColourSpec("YBR_FULL", bits, planar);
    std::vector<std::array<int32_t, 3>> samples;
    for (const Rgb& c : PictureColours())
        samples.push_back(fixtures::YbrFullFromRgb(c, bits));
    StoreSamples(spec, samples);
    return spec;
}

ImageSpec YbrPartial420Spec(int planar) {
    ImageSpec spec = ColourSpec("YBR_PARTIAL_420", 8, planar);
    std::vector<std::array<int32_t, 3>> samples;
    for (const Rgb& c : PictureColours())
        samples.push_back(fixtures::YbrPartialFromRgb(c));
    StoreSamples(spec, samples);
    return spec;
}

ImageSpec Labelled(ImageSpec spec, const std::string& photometric) {
    spec.photometric = photometric;
    return spec;
}

// Y1 Y2 Cb Cr for each pair of pixels.
ImageSpec YbrFull422Spec() {
    ImageSpec spec = ColourSpec("YBR_FULL_422", 8, 0);
    const std::vector<Rgb> picture = PictureColours();
    for (size_t p = 0; p < picture.size(); p += 2) {
        const auto first = fixtures::YbrFullFromRgb(picture[p]);
        const auto second = fixtures::YbrFullFromRgb(picture[p + 1]);
        spec.values.insert(spec.values.end(), {first[0], second[0], first[1], first[2]});
    }
    return spec;
}

// The colours of the picture as palette entries: index firstIndex + k shows kColours[k].
// Entries of 16 bits, of 8 bits one a word, or of 8 bits two a word.
enum class Entries { Bits16, Bits8, Bits8Packed };

ImageSpec PaletteSpec(int bits, int firstIndex, Entries entries) {
    ImageSpec spec = ColourSpec("PALETTE COLOR", bits, 0);
    spec.samplesPerPixel = 1;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column) {
            const int k = row == 0 ? column / 2 : int(kColours.size()) - 1 - column / 2;
            spec.values.push_back(firstIndex + k);
        }
    const auto count = static_cast<Uint16>(kColours.size());
    const Uint16 entryBits = entries == Entries::Bits16 ? 16 : 8;
    const auto channel = [&](int Rgb::*member) {
        std::vector<Uint16> words;
        for (size_t k = 0; k < kColours.size(); ++k) {
            const auto v = static_cast<Uint16>(kColours[k].*member);
            if (entries == Entries::Bits16)
                words.push_back(static_cast<Uint16>(v * 257));
            else if (entries == Entries::Bits8)
                words.push_back(v);
            else if (k % 2 == 0)
                words.push_back(v);
            else
                words.back() = static_cast<Uint16>(words.back() | v << 8);
        }
        return words;
    };
    const std::vector<Uint16> descriptor = {count, static_cast<Uint16>(firstIndex), entryBits};
    spec.words = {{DCM_RedPaletteColorLookupTableDescriptor, descriptor},
                  {DCM_GreenPaletteColorLookupTableDescriptor, descriptor},
                  {DCM_BluePaletteColorLookupTableDescriptor, descriptor},
                  {DCM_RedPaletteColorLookupTableData, channel(&Rgb::red)},
                  {DCM_GreenPaletteColorLookupTableData, channel(&Rgb::green)},
                  {DCM_BluePaletteColorLookupTableData, channel(&Rgb::blue)}};
    return spec;
}

// The same palette given as segments only: each channel one discrete segment for the first
// five colours, then a linear one up the gray ramp (64, 128, 192 from 0).
ImageSpec SegmentedPaletteSpec() {
    ImageSpec spec = PaletteSpec(8, 0, Entries::Bits16);
    spec.words.resize(3); // the descriptors only
    const auto segments = [](int first, int second, int third, int fourth) {
        return std::vector<Uint16>{0,
                                   5,
                                   Uint16(first * 257),
                                   Uint16(second * 257),
                                   Uint16(third * 257),
                                   Uint16(fourth * 257),
                                   0,
                                   1,
                                   3,
                                   Uint16(192 * 257)};
    };
    spec.words.push_back({DCM_SegmentedRedPaletteColorLookupTableData, segments(255, 0, 0, 255)});
    spec.words.push_back({DCM_SegmentedGreenPaletteColorLookupTableData, segments(0, 255, 0, 255)});
    spec.words.push_back({DCM_SegmentedBluePaletteColorLookupTableData, segments(0, 0, 255, 255)});
    return spec;
}

struct Loaded {
    LoadResult result;
    Zentrel::CGrayImage<unsigned short> gray;
    CColourImage colour;
};

Loaded Load(const std::filesystem::path& path) {
    fixtures::CapturedConsole quiet;
    Loaded loaded;
    StudyInfo info;
    loaded.result =
        fixtures::LoadInto(info, platform::FromUtf8(path.string()), loaded.gray, loaded.colour);
    return loaded;
}

} // namespace

// Each fixture is written in its syntax by the toolkit's encoders (OpenJPEG's for JPEG 2000);
// the expected colours are the stored values' meaning, or for lossy encodings the picture's
// colours within the loss.
TEST(Colour, EveryInterpretationPlanarConfigurationDepthAndSyntax) {
    // Stored: what the stored values stand for; Decoded: what the values the decoder delivers
    // stand for (lossy JPEG, whose decoder converts to RGB itself); Picture: the picture's
    // colours (JPEG 2000, whose codec undoes its colour transform).
    enum Expected { Stored, Decoded, Picture };
    const struct {
        const char* name;
        ImageSpec spec;
        E_TransferSyntax xfer;
        Expected expected = Stored;
        // For YBR: the toolkit's 8-bit conversion truncates where the equations round; for
        // lossy JPEG 2000: the loss.
        int tolerance = 0;
    } cases[] = {
        {"RGB 8 by pixel", RgbSpec(8, 0), EXS_LittleEndianExplicit},
        {"RGB 8 by plane", RgbSpec(8, 1), EXS_LittleEndianExplicit},
        {"RGB 16 by pixel", RgbSpec(16, 0), EXS_LittleEndianExplicit},
        {"RGB 16 by plane big endian", RgbSpec(16, 1), EXS_BigEndianExplicit},
        {"RGB implicit", RgbSpec(8, 1), EXS_LittleEndianImplicit},
        {"RGB big endian", RgbSpec(8, 0), EXS_BigEndianExplicit},
        {"RGB deflated", RgbSpec(8, 1), EXS_DeflatedLittleEndianExplicit},
        {"RGB RLE", RgbSpec(8, 0), EXS_RLELossless},
        {"RGB 16 RLE", RgbSpec(16, 1), EXS_RLELossless},
        {"RGB JPEG lossless", RgbSpec(8, 0), EXS_JPEGProcess14SV1},
        {"RGB JPEG lossless by plane", RgbSpec(8, 1), EXS_JPEGProcess14},
        {"RGB JPEG-LS", RgbSpec(8, 0), EXS_JPEGLSLossless},
        {"RGB JPEG-LS by plane", RgbSpec(8, 1), EXS_JPEGLSLossless},
        {"RGB JPEG baseline", RgbSpec(8, 0), EXS_JPEGProcess1, Decoded},
        {"RGB JPEG extended by plane", RgbSpec(8, 1), EXS_JPEGProcess2_4, Decoded},
        {"YBR_RCT JPEG 2000", Labelled(RgbSpec(8, 0), "YBR_RCT"), EXS_JPEG2000LosslessOnly,
         Picture},
        {"YBR_RCT JPEG 2000 by plane", Labelled(RgbSpec(8, 1), "YBR_RCT"), EXS_JPEG2000LosslessOnly,
         Picture},
        {"YBR_ICT JPEG 2000", Labelled(RgbSpec(8, 0), "YBR_ICT"), EXS_JPEG2000, Picture, 3},
        {"YBR_FULL 8 by pixel", YbrFullSpec(8, 0), EXS_LittleEndianExplicit, Stored, 2},
        {"YBR_FULL 8 by plane", YbrFullSpec(8, 1), EXS_LittleEndianExplicit, Stored, 2},
        {"YBR_FULL 16 by plane", YbrFullSpec(16, 1), EXS_LittleEndianExplicit, Stored, 2},
        {"YBR_FULL RLE", YbrFullSpec(8, 0), EXS_RLELossless, Stored, 2},
        {"YBR_FULL JPEG-LS", YbrFullSpec(8, 0), EXS_JPEGLSLossless, Stored, 2},
        {"YBR_FULL_422", YbrFull422Spec(), EXS_LittleEndianExplicit, Stored, 2},
        {"YBR_FULL_422 deflated", YbrFull422Spec(), EXS_DeflatedLittleEndianExplicit, Stored, 2},
        {"YBR_PARTIAL_420 by pixel", YbrPartial420Spec(0), EXS_LittleEndianExplicit, Stored, 2},
        {"YBR_PARTIAL_420 by plane RLE", YbrPartial420Spec(1), EXS_RLELossless, Stored, 2},
        {"palette 8/16", PaletteSpec(8, 0, Entries::Bits16), EXS_LittleEndianExplicit},
        {"palette 8/8", PaletteSpec(8, 0, Entries::Bits8), EXS_LittleEndianImplicit},
        {"palette 8/8 packed", PaletteSpec(8, 0, Entries::Bits8Packed), EXS_LittleEndianExplicit},
        {"palette 16/16 from 1000", PaletteSpec(16, 1000, Entries::Bits16), EXS_BigEndianExplicit},
        {"palette RLE", PaletteSpec(8, 0, Entries::Bits16), EXS_RLELossless},
        {"palette JPEG-LS", PaletteSpec(16, 1000, Entries::Bits16), EXS_JPEGLSLossless},
        {"palette JPEG lossless", PaletteSpec(8, 0, Entries::Bits8), EXS_JPEGProcess14SV1},
        {"palette JPEG 2000", PaletteSpec(16, 1000, Entries::Bits16), EXS_JPEG2000LosslessOnly},
    };
    fixtures::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::WriteFile(c.spec, dir / "colour.dcm", c.xfer);
        const Loaded loaded = Load(dir / "colour.dcm");
        ASSERT_EQ(loaded.result.status, LoadStatus::LoadedColour) << loaded.result.reason;
        EXPECT_TRUE(loaded.gray.empty());
        ASSERT_EQ(loaded.colour.m_nWidth, kColumns);
        ASSERT_EQ(loaded.colour.m_nHeight, kRows);
        switch (c.expected) {
        case Stored: {
            EXPECT_EQ(loaded.result.photometric, c.spec.photometric);
            const std::vector<Rgb> expected = fixtures::ReferenceRgb(c.spec);
            EXPECT_TRUE(fixtures::NearRgb(fixtures::Pixels(loaded.colour), expected, c.tolerance));
            // The stored values stand for the picture, within the equations' rounding.
            EXPECT_TRUE(fixtures::NearRgb(expected, PictureColours(), 1));
            break;
        }
        case Decoded:
            EXPECT_TRUE(fixtures::NearRgb(fixtures::Pixels(loaded.colour),
                                          fixtures::DecodedReferenceRgb(dir / "colour.dcm"), 0));
            break;
        case Picture:
            EXPECT_TRUE(
                fixtures::NearRgb(fixtures::Pixels(loaded.colour), PictureColours(), c.tolerance));
            break;
        }
    }
}

TEST(Colour, SegmentedPaletteIsExpanded) {
    fixtures::TempDir dir;
    for (E_TransferSyntax xfer : {EXS_LittleEndianImplicit, EXS_RLELossless}) {
        fixtures::WriteFile(SegmentedPaletteSpec(), dir / "segmented.dcm", xfer);
        const Loaded loaded = Load(dir / "segmented.dcm");
        ASSERT_EQ(loaded.result.status, LoadStatus::LoadedColour) << loaded.result.reason;
        EXPECT_EQ(fixtures::Pixels(loaded.colour), PictureColours());
    }
}

// Each frame of a multi-frame colour file, in every syntax, shows as the single-frame file made of
// that frame's values.
TEST(Colour, EachFrameOfAMultiFrameFileShowsAsTheSingleFrameFile) {
    ImageSpec multi = RgbSpec(8, 1);
    multi.frames = 3;
    multi.values = fixtures::Ramp(multi, 29);
    const size_t frameSamples = size_t(kRows) * kColumns * 3;
    fixtures::TempDir dir;
    for (E_TransferSyntax xfer :
         {EXS_LittleEndianExplicit, EXS_BigEndianExplicit, EXS_RLELossless, EXS_JPEGProcess14SV1,
          EXS_JPEGLSLossless, EXS_JPEG2000LosslessOnly}) {
        for (int planar : {0, 1}) {
            // The toolkit's JPEG encoder takes the planes of a multi-frame file as spanning all
            // its frames, so it cannot write this fixture.
            if (xfer == EXS_JPEGProcess14SV1 && planar == 1)
                continue;
            SCOPED_TRACE(std::string(DcmXfer(xfer).getXferName()) + " planar " +
                         std::to_string(planar));
            multi.planarConfiguration = planar;
            fixtures::WriteFile(multi, dir / "multi.dcm", xfer);
            for (int frame = 0; frame < 3; ++frame) {
                ImageSpec single = multi;
                single.frames = 1;
                single.values.assign(multi.values.begin() + frame * frameSamples,
                                     multi.values.begin() + (frame + 1) * frameSamples);
                StudyInfo info;
                Zentrel::CGrayImage<unsigned short> gray;
                CColourImage colour;
                const LoadResult result = fixtures::LoadInto(
                    info, platform::FromUtf8((dir / "multi.dcm").string()), gray, colour, frame);
                ASSERT_EQ(result.status, LoadStatus::LoadedColour) << result.reason;
                EXPECT_EQ(result.info.frameCount, 3);
                EXPECT_EQ(fixtures::Pixels(colour), fixtures::ReferenceRgb(single))
                    << "frame " << frame;
            }
        }
    }
}
