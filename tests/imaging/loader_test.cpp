/*
 * Writes small DICOM files to a temporary directory, loads them back and compares the outcome with
 * values worked out by hand or taken from the source image. LoadDicomFrame returns a result that
 * carries status, reason, texts and image together, while LoadDicomImage folds the same outcome
 * into a yes or no and fills the caller's StudyInfo and gray image. LoadInto sits between them: it
 * fills the caller's images and still hands back the result. The tests follow a load through its
 * stages, from reading the file, through decompressing the pixel data, to making the image, and
 * check what each kind of failure leaves behind. Most expected samples rest on one sum: sample =
 * modality value + 1024.
 */
#include "imaging/DicomLoader.h"
#include "platform/FileSystemPath.h"
#include "platform/MemoryFile.h"
#include "platform/TextEncoding.h"
#include "tests/support/BrokenFiles.h"
#include "tests/support/DicomFixtures.h"
#include "tests/support/LoadInto.h"
#include "tests/support/ShownValues.h"
#include "tests/support/ToolkitConsole.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

using fixtures::ImageSpec;
using Image = Zentrel::CGrayImage<unsigned short>;
using Previous = fixtures::PreviousState;

namespace {

// The loader takes wide paths while the fixtures work with filesystem paths, so the path's bytes
// are read as UTF-8 on the way.
std::wstring Wide(const std::filesystem::path& path) {
    return platform::FromUtf8(path.string());
}

// Copies the pixels in storage order and drops the dimensions: a 2 x 3 and a 3 x 2 image with the
// same samples compare equal, so tests that care about the shape check width and height
// themselves.
std::vector<unsigned short> Samples(const Image& image) {
    return {image.begin(), image.end()};
}

} // namespace

TEST(Loader, PathBeyondPlatformLimitIsNotRead) {
    // The letter is one byte in UTF-8, so the number of characters is also the number of bytes,
    // and the two paths lie exactly on either side of the limit.
    const std::wstring longest(platform::PathLimit() - 1, L'a');
    const std::wstring tooLong(platform::PathLimit(), L'a');
    // The path is turned down for its length alone; the reason differs from the one below, which
    // comes from trying to open the file.
    const LoadResult result = LoadDicomFrame(tooLong);
    EXPECT_EQ(result.status, LoadStatus::NotRead);
    EXPECT_EQ(result.reason, "has a path that cannot be used");
    // One byte less fits: the load goes on to opening the file, whose one name is too long.
    EXPECT_EQ(LoadDicomFrame(longest).reason, "cannot be read: file name too long");
}

// Whatever is not read gives its reason in words, the toolkit's or the system's text for the
// reading line, and neither texts nor an image.
TEST(Loader, UnreadableEntriesSayWhyInWords) {
    fixtures::TempDir dir;
    // Opening a pipe for reading waits until something opens it for writing, and nothing here
    // does. The loader therefore has to look at the kind of entry before it opens it, or this test
    // would hang instead of failing.
    ASSERT_EQ(mkfifo((dir / "pipe.dcm").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.dcm");
    std::ofstream(dir / "notes.txt") << "not a DICOM file, but some notes about one";
    std::ofstream(dir / "empty.dcm");
    // Half of a real CT file still begins as valid DICOM, so it gets past the check that refuses
    // the notes and the empty file and fails later, for want of its image data.
    const std::string cut = fixtures::ReadBytes(fixtures::SamplesDir() / "CT_small.dcm");
    fixtures::WriteBytes(dir / "IM3.dcm", cut.substr(0, cut.size() / 2));
    const struct {
        std::string name;
        std::string reason;
    } cases[] = {
        {"missing.dcm", "does not exist"},
        {"pipe.dcm", "is not a regular file"},
        {"folder.dcm", "is not a regular file"},
        {"notes.txt", "is not a DICOM file"},
        {"empty.dcm", "is not a DICOM file"},
        {"IM3.dcm", "ends before its image data"},
        {"", "does not exist"},
    };
    for (const auto& c : cases) {
        // Joining an empty name to the directory would give the directory's own path, a different
        // case, so the empty name is turned into an empty path here.
        const auto path = c.name.empty() ? std::filesystem::path() : dir / c.name;
        const LoadResult result = LoadDicomFrame(Wide(path));
        EXPECT_EQ(result.status, LoadStatus::NotRead) << c.name;
        EXPECT_EQ(result.reason, c.reason) << c.name;
        // The toolkit's line is built from the result and the path given here, so its ending can
        // be compared exactly; the middle is the toolkit's or the system's text and is left
        // unchecked.
        const std::string lines = ToolkitLines(result, path.string());
        EXPECT_TRUE(lines.starts_with("Error: ")) << lines;
        EXPECT_TRUE(lines.ends_with(": reading file: " + path.string() + "\n")) << lines;
        // Equality with a fresh StudyInfo shows that no text read before the failure leaks out,
        // which matters for the file cut in half, whose header is intact.
        EXPECT_EQ(result.info, StudyInfo());
        EXPECT_TRUE(result.image.Empty());
    }
}

// Uncompressed and every compressed syntax the toolkit decodes give the same samples: the
// stored 12-bit CT values, since intercept -1024 plus the offset 1024 cancel.
TEST(Loader, TwelveBitCtLoadsFromEveryDecodedSyntax) {
    fixtures::TempDir dir;
    // This first image has no values and serves only to give the ramp its size; the image that is
    // written is built below from the ramp's values.
    const ImageSpec spec = fixtures::Ct12Bit(6, 5, {});
    std::vector<int32_t> values = fixtures::Ramp(spec, 137);
    ImageSpec ct = fixtures::Ct12Bit(6, 5, values);
    ct.attributes.push_back({DCM_PatientName, "Doe^John"});
    for (E_TransferSyntax xfer :
         {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit, EXS_BigEndianExplicit,
          EXS_JPEGProcess14SV1, EXS_JPEGLSLossless, EXS_RLELossless, EXS_JPEG2000LosslessOnly}) {
        // The number of the syntax in the name gives each syntax a file of its own, so no pass can
        // load what an earlier one wrote.
        const auto path = dir / ("ct" + std::to_string(xfer) + ".dcm");
        fixtures::WriteFile(ct, path, xfer);
        StudyInfo info;
        Image image;
        ASSERT_TRUE(LoadDicomImage(info, Wide(path), image)) << DcmXfer(xfer).getXferName();
        EXPECT_EQ(info.patientName, L"Doe^John");
        EXPECT_EQ(image.m_nWidth, 5);
        EXPECT_EQ(image.m_nHeight, 6);
        // Comparing with the source values, not with the first syntax's samples, also catches an
        // error that all the syntaxes share. For a stored value of 137 the sum is 137 - 1024 +
        // 1024 = 137.
        EXPECT_EQ(Samples(image), std::vector<unsigned short>(values.begin(), values.end()))
            << DcmXfer(xfer).getXferName();
    }
}

// Samples hold modality value + 1024; a frame whose values lie beyond what that holds
// (-1024..32767) has its span spread over the samples, so that every pixel's value is kept exactly
// and its sample stands for it within half a step.
TEST(Loader, SamplesStandForTheModalityValues) {
    // What is expected of one image: its modality values in pixel order, and how far apart two
    // neighbouring samples lie in those values. A step of 1 means the values were at most shifted,
    // not spread.
    struct Case {
        const char* name;
        ImageSpec spec;
        std::vector<double> values;
        double step;
    };
    // The lowest value, -2000 - 1024 = -3024, is below the -1024 that samples hold, so the frame
    // is spread. Its highest is 32767 - 1024 = 31743, which makes the span 31743 + 3024 = 34767,
    // the numerator of the expected step.
    ImageSpec signedCt;
    signedCt.rows = 1, signedCt.columns = 5, signedCt.pixelRepresentation = 1;
    signedCt.rescaleSlope = "1", signedCt.rescaleIntercept = "-1024";
    signedCt.values = {-2000, -1, 0, 3000, 32767};
    // No rescale is given, so the modality values are the stored ones; 0 to 255 fits and the step
    // stays 1. The same image is used again after the loop to check the samples themselves.
    ImageSpec eightBit;
    eightBit.rows = 1, eightBit.columns = 3, eightBit.bitsAllocated = 8, eightBit.bitsStored = 8;
    eightBit.values = {0, 127, 255};
    // The slope takes the values out of range at the top: 2 x 40000 - 100 = 79900. With 2 x 0 -
    // 100 = -100 at the bottom the span is 80000, and the middle value, 2 x 50 - 100, comes out as
    // 0.
    ImageSpec sloped;
    sloped.rows = 1, sloped.columns = 3;
    sloped.rescaleSlope = "2", sloped.rescaleIntercept = "-100";
    sloped.values = {0, 50, 40000};
    // Stored values wider than 16 bits, out of range at both ends; the span is 100000 + 100000 =
    // 200000.
    ImageSpec thirtyTwo;
    thirtyTwo.rows = 1, thirtyTwo.columns = 3, thirtyTwo.bitsAllocated = 32,
    thirtyTwo.bitsStored = 32, thirtyTwo.pixelRepresentation = 1;
    thirtyTwo.values = {-100000, 5, 100000};
    // The values become 0 - 2048 = -2048, 24 - 2048 = -2024 and 4095 - 2048 = 2047. Their span of
    // 4095 fits although the lowest lies under -1024, so a different offset is enough and no
    // precision is lost: the step is 1.
    ImageSpec padded = fixtures::Ct12Bit(1, 3, {0, 24, 4095});
    padded.rescaleIntercept = "-2048"; // air below what the samples hold; a span that fits
    const Case cases[] = {
        {"16-bit signed CT", signedCt, {-3024, -1025, -1024, 1976, 31743}, 34767.0 / kMaxSample},
        {"8-bit", eightBit, {0, 127, 255}, 1},
        {"rescaled", sloped, {-100, 0, 79900}, 80000.0 / kMaxSample},
        {"32-bit signed", thirtyTwo, {-100000, 5, 100000}, 200000.0 / kMaxSample},
        {"shifted", padded, {-2048, -2024, 2047}, 1},
    };
    fixtures::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / "image.dcm";
        fixtures::WriteFile(c.spec, path);
        StudyInfo info;
        Image image;
        ASSERT_TRUE(LoadDicomImage(info, Wide(path), image));
        // Gives each pixel's value in two ways: exact, as the load kept it, and bySample, worked
        // back from the sample. The first has to match to the last digit. The second may be off by
        // half a step, which is what rounding to the nearest sample can cost.
        const fixtures::StoodFor stood = fixtures::ValuesStoodFor(image, info);
        EXPECT_EQ(stood.exact, c.values);
        EXPECT_DOUBLE_EQ(stood.step, c.step);
        ASSERT_EQ(stood.bySample.size(), c.values.size());
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_NEAR(stood.bySample[i], c.values[i], c.step / 2) << i;
        EXPECT_FALSE(image.m_bInverted);
    }
    // Values the samples hold are the samples less 1024, as they are.
    fixtures::WriteFile(eightBit, dir / "image.dcm");
    // Fresh objects, so the missing exactValues checked below cannot be something left over from
    // the spread frames above.
    StudyInfo info;
    Image image;
    ASSERT_TRUE(LoadDicomImage(info, Wide(dir / "image.dcm"), image));
    // 0 + 1024, 127 + 1024 and 255 + 1024. Since the samples alone give the values back, no
    // separate list of exact values is kept, and code that reads exactValues has to accept null.
    EXPECT_EQ(Samples(image), (std::vector<unsigned short>{1024, 1151, 1279}));
    EXPECT_EQ(info.exactValues, nullptr);
}

TEST(Loader, MonochromeOneIsMarkedInverted) {
    fixtures::TempDir dir;
    ImageSpec spec = fixtures::Ct12Bit(2, 2, {0, 1, 2, 3});
    spec.photometric = "MONOCHROME1";
    fixtures::WriteFile(spec, dir / "m1.dcm");
    StudyInfo info;
    Image image;
    ASSERT_TRUE(LoadDicomImage(info, Wide(dir / "m1.dcm"), image));
    // The inversion is a flag on the image and the samples stay as stored. Code that draws the
    // image has to apply the flag; inverting the samples in the loader as well would undo the
    // effect.
    EXPECT_TRUE(image.m_bInverted);
    EXPECT_EQ(Samples(image), (std::vector<unsigned short>{0, 1, 2, 3}));
}

// LoadDicomImage takes no frame number, so a file of several frames gives its first one: six
// samples of the 24 written, both when frames lie at fixed offsets and when each is compressed.
TEST(Loader, MultiFrameLoadsTheFirstFrame) {
    fixtures::TempDir dir;
    ImageSpec spec = fixtures::Ct12Bit(2, 3, {});
    spec.frames = 4;
    spec.values = fixtures::Ramp(spec, 1);
    for (E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_JPEGProcess14SV1}) {
        fixtures::WriteFile(spec, dir / "multi.dcm", xfer);
        StudyInfo info;
        Image image;
        ASSERT_TRUE(LoadDicomImage(info, Wide(dir / "multi.dcm"), image));
        EXPECT_EQ(Samples(image), (std::vector<unsigned short>{0, 1, 2, 3, 4, 5}));
    }
}

// Bytes that never were on disk (standard input, a fetched instance) load through a memory
// file exactly as the same bytes do from a file, every frame included; the memory file cannot be
// written through its path.
TEST(Loader, BytesInAMemoryFileLoadAsTheFile) {
    fixtures::TempDir dir;
    ImageSpec spec = fixtures::Ct12Bit(2, 3, {});
    spec.frames = 3;
    spec.values = fixtures::Ramp(spec, 1);
    fixtures::WriteFile(spec, dir / "multi.dcm", EXS_JPEGProcess14SV1);
    // Takes the bytes of the finished file, so both loads start from identical content. The memory
    // file has a path, which lets the loader open it like any other.
    const auto memory = platform::MemoryFile::Create(fixtures::ReadBytes(dir / "multi.dcm"));
    ASSERT_NE(memory, nullptr);
    for (int frame = 0; frame < spec.frames; ++frame) {
        const LoadResult fromFile = LoadDicomFrame(Wide(dir / "multi.dcm"), frame);
        const LoadResult fromMemory = LoadDicomFrame(platform::FromUtf8(memory->Path()), frame);
        ASSERT_EQ(fromMemory.status, LoadStatus::LoadedGray);
        ASSERT_EQ(fromFile.status, LoadStatus::LoadedGray);
        EXPECT_EQ(fromMemory.info.frameCount, 3);
        EXPECT_EQ(Samples(*fromMemory.image.AsGray()), Samples(*fromFile.image.AsGray()));
    }
    // An output stream reports a failed open or write only through its state, which is not looked
    // at here; reading the bytes again is what shows that nothing was added.
    std::ofstream(memory->Path(), std::ios::app) << "more";
    EXPECT_EQ(fixtures::ReadBytes(memory->Path()), fixtures::ReadBytes(dir / "multi.dcm"));
}

TEST(Loader, SecondLoadReplacesSizeAndSamples) {
    fixtures::TempDir dir;
    // The larger image comes first, 12 samples and then 2, so that samples or dimensions kept from
    // the earlier load would show in the comparison. Ct12Bit takes rows before columns: the second
    // image is 1 wide and 2 high.
    fixtures::WriteFile(fixtures::Ct12Bit(3, 4, std::vector<int32_t>(12, 9)), dir / "a.dcm");
    fixtures::WriteFile(fixtures::Ct12Bit(2, 1, {5, 6}), dir / "b.dcm");
    StudyInfo info;
    Image image;
    ASSERT_TRUE(LoadDicomImage(info, Wide(dir / "a.dcm"), image));
    ASSERT_TRUE(LoadDicomImage(info, Wide(dir / "b.dcm"), image));
    EXPECT_EQ(image.m_nWidth, 1);
    EXPECT_EQ(image.m_nHeight, 2);
    EXPECT_EQ(Samples(image), (std::vector<unsigned short>{5, 6}));
}

// Files that are read but whose image the toolkit refuses: the reason in words, the toolkit's
// status text, the new texts and no image; the yes-or-no adapter says true.
TEST(Loader, UnrenderableFilesShowTheToolkitStatus) {
    ImageSpec rgb;
    rgb.rows = 2, rgb.columns = 2, rgb.bitsAllocated = 8, rgb.bitsStored = 8;
    rgb.samplesPerPixel = 3, rgb.photometric = "RGB";
    rgb.values = fixtures::Ramp(rgb);
    // The reversible and irreversible colour transforms exist only inside JPEG 2000 codestreams.
    ImageSpec unknown = rgb;
    // Only the declared colour model differs from the RGB image; the pixel data is complete, so
    // the refusal comes from the name of the model.
    unknown.photometric = "YBR_RCT";
    ImageSpec palette = rgb;
    palette.samplesPerPixel = 1, palette.photometric = "PALETTE COLOR";
    palette.values = {0, 1, 2, 3};
    // A palette descriptor holds the number of entries, the first stored value mapped and the bits
    // per entry: here 4 entries from value 0, at 8 bits. The pixels 0 to 3 all fall within it, so
    // what fails below is the table data, absent or broken, and not the range of the pixels.
    const std::vector<Uint16> descriptor = {4, 0, 8};
    palette.words = {{DCM_RedPaletteColorLookupTableDescriptor, descriptor},
                     {DCM_GreenPaletteColorLookupTableDescriptor, descriptor},
                     {DCM_BluePaletteColorLookupTableDescriptor, descriptor}};
    ImageSpec noTables = palette;
    ImageSpec brokenSegments = palette; // a linear segment with no value before it
    for (const DcmTagKey& tag : {DCM_SegmentedRedPaletteColorLookupTableData,
                                 DCM_SegmentedGreenPaletteColorLookupTableData,
                                 DCM_SegmentedBluePaletteColorLookupTableData})
        brokenSegments.words.push_back({tag, {1, 4, 255}});
    ImageSpec noPixels = fixtures::Ct12Bit(2, 2, {});
    // Rows and Columns declare more than four thousand million pixels while only 32 values are
    // written, so the test file stays small and the refusal has to follow from the declared size.
    ImageSpec huge = fixtures::Ct12Bit(65535, 65535, std::vector<int32_t>(32, 1));
    ImageSpec noPhotometric = fixtures::Ct12Bit(2, 2, {1, 2, 3, 4});
    noPhotometric.photometric.clear();
    const struct {
        const char* name;
        ImageSpec spec;
        E_TransferSyntax xfer;
        const char* reason;
        const char* condition;
    } cases[] = {
        {"YBR_RCT uncompressed", unknown, EXS_LittleEndianExplicit,
         "has an image that cannot be shown", "Invalid element value"},
        {"palette without tables", noTables, EXS_LittleEndianExplicit,
         "has an image that cannot be shown", "Invalid element value"},
        {"palette of broken segments", brokenSegments, EXS_LittleEndianExplicit,
         "has an image that cannot be shown", "Invalid element value"},
        {"no pixel data", noPixels, EXS_LittleEndianExplicit, "holds no image",
         "Missing attribute"},
        {"no photometric interpretation", noPhotometric, EXS_LittleEndianExplicit,
         "lacks an attribute its image needs", "Missing attribute"},
        {"65535 x 65535", huge, EXS_LittleEndianExplicit, "has an image too large to show",
         "Out of memory"},
    };
    fixtures::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ImageSpec spec = c.spec;
        spec.attributes.push_back({DCM_PatientName, "New^Name"});
        fixtures::WriteFile(spec, dir / "file.dcm", c.xfer);
        // Starts each case with an image already in place. The adapter returns true because the
        // file was read, although there is no new image to show, so a caller cannot take true to
        // mean that the image changed.
        Previous state;
        EXPECT_TRUE(LoadDicomImage(state.info, Wide(dir / "file.dcm"), state.image));
        state.ExpectImageKept();
        const LoadResult result = LoadDicomFrame(Wide(dir / "file.dcm"));
        EXPECT_EQ(result.status, LoadStatus::NotShown);
        // Tells a refusal by the toolkit from the other way to end in NotShown, a frame number the
        // file does not have, where ImageRefused is false.
        EXPECT_TRUE(result.ImageRefused());
        EXPECT_EQ(result.reason, c.reason);
        EXPECT_EQ(result.condition, c.condition);
        EXPECT_EQ(result.info.patientName, L"New^Name");
        EXPECT_TRUE(result.image.Empty());
        // The toolkit's lines are for failed reading and failed decompression. Here both stages
        // went through, so there is no line, and the cause is found in reason and condition
        // instead.
        EXPECT_EQ(ToolkitLines(result, "file.dcm"), "");
    }
}

// A colour file through the yes-or-no adapter: true, the gray image kept (its pixels reach only
// callers of LoadDicomFrame); through the result, the colour image.
TEST(Loader, ColourFileFillsTheColourImage) {
    ImageSpec rgb;
    rgb.rows = 1, rgb.columns = 2, rgb.bitsAllocated = 8, rgb.bitsStored = 8;
    rgb.samplesPerPixel = 3, rgb.photometric = "RGB";
    rgb.values = {255, 0, 0, 10, 20, 30};
    rgb.attributes.push_back({DCM_PatientName, "Colour^Name"});
    fixtures::TempDir dir;
    fixtures::WriteFile(rgb, dir / "rgb.dcm");
    Previous state;
    EXPECT_TRUE(LoadDicomImage(state.info, Wide(dir / "rgb.dcm"), state.image));
    EXPECT_EQ(state.info.patientName, L"Colour^Name");
    state.ExpectImageKept();
    const LoadResult result = LoadDicomFrame(Wide(dir / "rgb.dcm"));
    EXPECT_EQ(result.status, LoadStatus::LoadedColour);
    EXPECT_TRUE(result.Shown());
    EXPECT_EQ(result.photometric, "RGB");
    ASSERT_TRUE(result.image.AsColour());
    // A pixel is packed as 0xFF, red, green, blue from the highest byte down: 10, 20, 30 is 0A,
    // 14, 1E in hexadecimal and gives 0xFF0A141E.
    EXPECT_EQ(result.image.AsColour()->m_pixels, (std::vector<uint32_t>{0xFFFF0000u, 0xFF0A141Eu}));
}

TEST(Loader, UndecodablePixelDataWritesTheDecompressionLine) {
    fixtures::TempDir dir;
    // Built by hand because the fixture's writer would encode valid pixel data; here the fragment
    // has to hold bytes that the decoder cannot use.
    auto file = fixtures::MakeFile(fixtures::Ct12Bit(8, 8, {}));
    file->getDataset()->putAndInsertString(DCM_PatientName, "Broken^Jpeg");
    auto* pixelData = new DcmPixelData(DCM_PixelData);
    auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
    // The first item of encapsulated pixel data is the offset table, which may be empty but must
    // be there. Without it the fragment below would be taken for the table and the frame would
    // have no data.
    sequence->insert(new DcmPixelItem(DCM_PixelItemTag));
    auto* fragment = new DcmPixelItem(DCM_PixelItemTag);
    const Uint8 garbage[] = {0xFF, 0xD8, 0xFF, 0xC3, 0x00, 0x02, 0x12, 0x34};
    fragment->putUint8Array(garbage, sizeof garbage);
    sequence->insert(fragment);
    // The element takes over the sequence, and the sequence its items, so nothing is deleted here.
    // Naming the syntax marks the fragments as already compressed; saving in that same syntax then
    // writes them as they are, with no encoder involved.
    pixelData->putOriginalRepresentation(EXS_JPEGProcess14SV1, nullptr, sequence);
    file->getDataset()->insert(pixelData, true);
    const auto path = dir / "broken.dcm";
    ASSERT_TRUE(file->saveFile(path.c_str(), EXS_JPEGProcess14SV1).good());

    Previous state;
    // Unlike an image that is refused after decoding, pixel data that cannot be decompressed makes
    // the adapter return false. The texts are replaced all the same, since the header was read,
    // and the old image stays.
    EXPECT_FALSE(LoadDicomImage(state.info, Wide(path), state.image));
    EXPECT_EQ(state.info.patientName, L"Broken^Jpeg");
    state.ExpectImageKept();
    const LoadResult result = LoadDicomFrame(Wide(path));
    EXPECT_EQ(result.status, LoadStatus::NotDecoded);
    EXPECT_EQ(result.reason, "has image data that cannot be decompressed");
    const std::string lines = ToolkitLines(result, path.string());
    EXPECT_TRUE(lines.starts_with("Error: ")) << lines;
    EXPECT_TRUE(lines.ends_with(": decompressing file: " + path.string() + "\n")) << lines;
}

// Each frame of a multi-frame file, in every syntax, loads with the samples of the single-frame
// file made of that frame's values; the result counts the file's frames.
TEST(Loader, EachFrameOfAMultiFrameFileLoadsAsTheSingleFrameFile) {
    fixtures::TempDir dir;
    ImageSpec multi = fixtures::Ct12Bit(6, 5, {});
    multi.frames = 3;
    multi.values = fixtures::Ramp(multi, 37);
    // 6 rows of 5 columns. Frame 1, for example, is made of values 30 to 59.
    const size_t frameSamples = 30;
    for (E_TransferSyntax xfer :
         {EXS_LittleEndianExplicit, EXS_LittleEndianImplicit, EXS_BigEndianExplicit,
          EXS_JPEGProcess14SV1, EXS_JPEGLSLossless, EXS_RLELossless, EXS_JPEG2000LosslessOnly}) {
        SCOPED_TRACE(DcmXfer(xfer).getXferName());
        const auto multiPath = dir / "multi.dcm";
        fixtures::WriteFile(multi, multiPath, xfer);
        for (int frame = 0; frame < 3; ++frame) {
            // Copying the whole description and changing just the frame count and the values keeps
            // the two files alike in everything else, so a difference in samples can come only
            // from how the frame was picked out.
            ImageSpec single = multi;
            single.frames = 1;
            single.values.assign(multi.values.begin() + frame * frameSamples,
                                 multi.values.begin() + (frame + 1) * frameSamples);
            const auto singlePath = dir / "single.dcm";
            fixtures::WriteFile(single, singlePath, xfer);
            StudyInfo info;
            Image fromMulti, fromSingle;
            Zentrel::CColourImage colour;
            const LoadResult multiLoad =
                fixtures::LoadInto(info, Wide(multiPath), fromMulti, colour, frame);
            const LoadResult singleLoad =
                fixtures::LoadInto(info, Wide(singlePath), fromSingle, colour);
            ASSERT_EQ(multiLoad.status, LoadStatus::LoadedGray) << multiLoad.reason;
            ASSERT_EQ(singleLoad.status, LoadStatus::LoadedGray) << singleLoad.reason;
            EXPECT_EQ(multiLoad.info.frameCount, 3);
            EXPECT_EQ(singleLoad.info.frameCount, 1);
            // The two loads are compared with each other and then with the source values, as a
            // fault common to both would pass the first check.
            EXPECT_EQ(Samples(fromMulti), Samples(fromSingle)) << "frame " << frame;
            EXPECT_EQ(Samples(fromMulti),
                      std::vector<unsigned short>(single.values.begin(), single.values.end()));
        }
    }
}

// A frame the file does not hold is not shown, and the toolkit has nothing to say of it.
TEST(Loader, FrameBeyondTheFileIsNotShown) {
    fixtures::TempDir dir;
    ImageSpec spec = fixtures::Ct12Bit(4, 4, {});
    spec.frames = 2;
    spec.values = fixtures::Ramp(spec);
    fixtures::WriteFile(spec, dir / "two.dcm");
    // Frames are counted from 0 in the call and from 1 in the text: -1 gives "has no frame 0" and
    // 2, the first one past the end, gives "has no frame 3". The frame count is still reported, so
    // a caller can correct its request.
    for (int frame : {-1, 2, 1000}) {
        const LoadResult result = LoadDicomFrame(Wide(dir / "two.dcm"), frame);
        EXPECT_EQ(result.status, LoadStatus::NotShown) << frame;
        EXPECT_EQ(result.reason, "has no frame " + std::to_string(frame + 1) + " (2 in the file)");
        EXPECT_FALSE(result.ImageRefused());
        EXPECT_EQ(result.info.frameCount, 2);
        EXPECT_TRUE(result.image.Empty());
    }
}

// A large private element is left on disk and changes nothing of what is shown.
TEST(Loader, LargePrivateElementLeavesTheSamplesUnchanged) {
    fixtures::TempDir dir;
    ImageSpec spec = fixtures::Ct12Bit(8, 8, {});
    spec.values = fixtures::Ramp(spec, 61);
    fixtures::WriteFile(spec, dir / "plain.dcm");
    auto file = fixtures::MakeFile(spec);
    DcmDataset& dataset = *file->getDataset();
    // The creator string at element 0010 reserves elements 1000 to 10FF of the private group,
    // which makes the element below a proper private one.
    dataset.putAndInsertString(DcmTagKey(0x0009, 0x0010), "TAVIMO TEST");
    // 8 << 20 is 8388608 bytes, against 64 pixels of image, so the element dwarfs everything else
    // in the file.
    const std::vector<Uint8> blob(8 << 20, 0xA5);
    dataset.putAndInsertUint8Array(DcmTagKey(0x0009, 0x1000), blob.data(), blob.size());
    ASSERT_TRUE(file->saveFile((dir / "private.dcm").c_str(), EXS_LittleEndianExplicit).good());
    StudyInfo info;
    Image plain, withPrivate;
    Zentrel::CColourImage colour;
    ASSERT_EQ(fixtures::LoadInto(info, Wide(dir / "plain.dcm"), plain, colour).status,
              LoadStatus::LoadedGray);
    ASSERT_EQ(fixtures::LoadInto(info, Wide(dir / "private.dcm"), withPrivate, colour).status,
              LoadStatus::LoadedGray);
    EXPECT_EQ(Samples(withPrivate), Samples(plain));
}

namespace {

// Adds a Pixel Value Transformation with intercept, slope and type to a new item of the
// functional group sequence groupTag.
void AddRescaleGroup(DcmDataset& dataset, const DcmTagKey& groupTag, const char* intercept,
                     const char* slope, const char* type) {
    DcmItem* group = nullptr;
    // Item number -2 appends a new item on each call, so the order of the calls decides which
    // frame a per-frame group belongs to. This has to come before the check for a null intercept:
    // without an empty item in its place, the groups of later frames would move up by one.
    ASSERT_TRUE(dataset.findOrCreateSequenceItem(groupTag, group, -2).good());
    DcmItem* transformation = nullptr;
    if (!intercept)
        return; // a frame's group without a transformation of its own
    // Item 0 is the first item, created when absent; the new group holds just this one
    // transformation.
    ASSERT_TRUE(
        group->findOrCreateSequenceItem(DCM_PixelValueTransformationSequence, transformation, 0)
            .good());
    transformation->putAndInsertString(DCM_RescaleIntercept, intercept);
    transformation->putAndInsertString(DCM_RescaleSlope, slope);
    transformation->putAndInsertString(DCM_RescaleType, type);
}

} // namespace

// An enhanced multi-frame file: each frame's modality values take that frame's own rescale from
// the per-frame functional groups, or the shared one where a frame has none; the same stored
// values give a different image in each frame. Hounsfield units where the type says so.
TEST(Loader, EnhancedFramesTakeTheirOwnRescale) {
    fixtures::TempDir dir;
    ImageSpec spec;
    spec.rows = spec.columns = 2;
    spec.frames = 4;
    // The same four values in all four frames, so any difference between the loaded images comes
    // from the rescale and not from the pixels.
    spec.values = {10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40, 10, 20, 30, 40};
    spec.attributes.push_back({DCM_Modality, "CT"});
    // One shared group, then one group for each frame in frame order. The shared intercept of 7
    // occurs nowhere else, so a frame that used it by mistake would be noticed.
    spec.edit = [](DcmDataset& dataset) {
        AddRescaleGroup(dataset, DCM_SharedFunctionalGroupsSequence, "7", "1", "US");
        AddRescaleGroup(dataset, DCM_PerFrameFunctionalGroupsSequence, "-1024", "1", "HU");
        AddRescaleGroup(dataset, DCM_PerFrameFunctionalGroupsSequence, "0", "2", "HU");
        AddRescaleGroup(dataset, DCM_PerFrameFunctionalGroupsSequence, nullptr, nullptr, nullptr);
        AddRescaleGroup(dataset, DCM_PerFrameFunctionalGroupsSequence, "500", "0.5", "");
    };
    for (E_TransferSyntax xfer : {EXS_LittleEndianExplicit, EXS_RLELossless}) {
        SCOPED_TRACE(DcmXfer(xfer).getXferName());
        const auto path = dir / "enhanced.dcm";
        fixtures::WriteFile(spec, path, xfer);
        // For the stored value 10 the four frames give 10 - 1024 + 1024 = 10, 2 x 10 + 1024 =
        // 1044, 10 + 7 + 1024 = 1041 and 10 / 2 + 500 + 1024 = 1529. In this CT file a blank type
        // counts as Hounsfield units; a type that names something else does not.
        const struct {
            std::vector<unsigned short> samples;
            bool hounsfield;
        } expected[] = {
            {{10, 20, 30, 40}, true},          // -1024 + v, + 1024
            {{1044, 1064, 1084, 1104}, true},  // 2v
            {{1041, 1051, 1061, 1071}, false}, // the shared 7 + v, type "US"
            {{1529, 1534, 1539, 1544}, true},  // 500 + v / 2, type not given
        };
        for (int frame = 0; frame < 4; ++frame) {
            StudyInfo info;
            Image image;
            Zentrel::CColourImage colour;
            const LoadResult result = fixtures::LoadInto(info, Wide(path), image, colour, frame);
            ASSERT_EQ(result.status, LoadStatus::LoadedGray) << result.reason;
            EXPECT_EQ(Samples(image), expected[frame].samples) << "frame " << frame;
            EXPECT_EQ(info.hounsfieldUnits, expected[frame].hounsfield) << "frame " << frame;
            // The texts record which frame they describe, counted from 0, since the rescale and
            // the unit belong to that frame and not to the file as a whole.
            EXPECT_EQ(info.frame, frame);
            EXPECT_EQ(info.frameCount, 4);
        }
    }
}
