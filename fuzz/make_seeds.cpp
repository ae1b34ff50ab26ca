// Writes the fuzzer's generated seeds into the folder given: small images of every pixel layout
// and transfer syntax the loader handles (HTJ2K too), made with the tests' fixtures, files of
// every layout the reader takes: without meta information, without the meta group length, with
// sequences and items of undefined length, with private sequences in implicit VR, nested; a long
// header text, and each codec's image in many fragments.
#include "tests/support/BrokenFiles.h"
#include "tests/support/DicomFixtures.h"
#include "tests/support/FragmentFixtures.h"
#include "tests/support/Htj2kFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcsequen.h>

#include <fstream>
#include <iterator>

#include <iostream>
#include <string>

namespace {

fixtures::ImageSpec WithRamp(fixtures::ImageSpec spec) {
    spec.values = fixtures::Ramp(spec, 7);
    return spec;
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteAll(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A CT slice with a private sequence (its VR known only through its creator) holding an item
// with a nested sequence of its own.
std::unique_ptr<DcmFileFormat> WithSequences() {
    auto file = fixtures::MakeFile(WithRamp(fixtures::Ct12Bit(8, 8, {})));
    DcmDataset& dataset = *file->getDataset();
    DcmItem* item = nullptr;
    dataset.findOrCreateSequenceItem(DCM_ReferencedImageSequence, item, -2);
    DcmItem* inner = nullptr;
    item->findOrCreateSequenceItem(DCM_ReferencedSeriesSequence, inner, -2);
    inner->putAndInsertString(DCM_ReferencedSOPInstanceUID, "1.2.3.4");
    dataset.putAndInsertString(DcmTagKey(0x0009, 0x0010), "DCMTK_ANONYMIZER");
    auto* privateSequence =
        new DcmSequenceOfItems(DcmTag(DcmTagKey(0x0009, 0x1000), "DCMTK_ANONYMIZER"));
    auto* privateItem = new DcmItem;
    privateItem->putAndInsertString(DcmTagKey(0x0009, 0x0010), "DCMTK_ANONYMIZER");
    privateItem->putAndInsertString(DcmTagKey(0x0009, 0x1010), "nested");
    privateSequence->insert(privateItem);
    dataset.insert(privateSequence);
    return file;
}

int WriteLayouts(const std::filesystem::path& folder) {
    int written = 0;
    for (const auto& [name, xfer] : {std::pair{"explicit", EXS_LittleEndianExplicit},
                                     std::pair{"implicit", EXS_LittleEndianImplicit},
                                     std::pair{"big-endian", EXS_BigEndianExplicit},
                                     std::pair{"deflated", EXS_DeflatedLittleEndianExplicit}}) {
        for (const E_EncodingType encoding : {EET_ExplicitLength, EET_UndefinedLength}) {
            const std::string stem = std::string("layout-") + name +
                                     (encoding == EET_UndefinedLength ? "-undefined" : "-defined");
            const auto path = folder / (stem + ".dcm");
            if (WithSequences()->saveFile(path.c_str(), xfer, encoding).bad())
                continue;
            ++written;
            // The dataset alone, and the file without its meta group length.
            auto bare = WithSequences();
            if (bare->getDataset()
                    ->saveFile((folder / (stem + "-no-meta.dcm")).c_str(), xfer, encoding)
                    .good())
                ++written;
            std::string bytes = ReadAll(path);
            if (bytes.size() > 144 &&
                bytes.compare(132, 4, std::string("\x02\x00\x00\x00", 4)) == 0) {
                WriteAll(folder / (stem + "-no-group-length.dcm"), bytes.erase(132, 12));
                ++written;
            }
        }
    }
    return written;
}

// A Japanese name that switches between ISO 2022 sets thousands of times (55 KB), longer than
// anything shown: the reader decodes only what can be shown.
fixtures::ImageSpec LongText() {
    fixtures::ImageSpec spec = WithRamp(fixtures::Ct12Bit(8, 8, {}));
    std::string name;
    for (int i = 0; i < 5000; ++i)
        name += "\x1b$B\x30\x21\x1b(Ba";
    spec.attributes = {{DCM_SpecificCharacterSet, "\\ISO 2022 IR 87"}, {DCM_PatientName, name}};
    return spec;
}

// Each codec's image cut into fragments of eight bytes, 256 in all: the frame code walks
// fragments once, and the toolkit's decoders are handed a bounded number.
int WriteManyFragments(const std::filesystem::path& folder) {
    const fixtures::ImageSpec spec = WithRamp(fixtures::Ct12Bit(16, 16, {}));
    int written = 0;
    for (const auto& [name, xfer] :
         {std::pair{"jpeg-lossless", EXS_JPEGProcess14SV1},
          std::pair{"jpeg-ls", EXS_JPEGLSLossless}, std::pair{"rle", EXS_RLELossless},
          std::pair{"jpeg2000", EXS_JPEG2000LosslessOnly}, std::pair{"htj2k", EXS_Unknown}}) {
        const auto path = folder / (std::string("fragments-") + name + ".dcm");
        try {
            if (xfer == EXS_Unknown)
                fixtures::WriteHtj2kFile(spec, path, fixtures::EncodeHtj2kFrames(spec));
            else
                fixtures::WriteFile(spec, path, xfer);
            WriteAll(path, fixtures::WithEightByteFragments(ReadAll(path), 256));
            ++written;
        } catch (const std::exception& error) {
            std::cerr << path.string() << ": " << error.what() << std::endl;
        }
    }
    return written;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_seeds FOLDER" << std::endl;
        return 64;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);

    using fixtures::ImageSpec;
    ImageSpec eightBit;
    eightBit.bitsAllocated = eightBit.bitsStored = 8;
    ImageSpec thirtyTwo;
    thirtyTwo.bitsAllocated = thirtyTwo.bitsStored = 32;
    thirtyTwo.pixelRepresentation = 1;
    ImageSpec inverted = fixtures::Ct12Bit(8, 8, {});
    inverted.photometric = "MONOCHROME1";
    ImageSpec frames = fixtures::Ct12Bit(4, 6, {});
    frames.frames = 3;
    ImageSpec rgb;
    rgb.bitsAllocated = rgb.bitsStored = 8;
    rgb.samplesPerPixel = 3;
    rgb.photometric = "RGB";
    ImageSpec texts = fixtures::Ct12Bit(8, 8, {});
    texts.attributes = {{DCM_SpecificCharacterSet, "ISO_IR 100"},
                        {DCM_PatientName, "Doe^J\xe9r\xf4me"},
                        {DCM_WindowCenter, "40"},
                        {DCM_WindowWidth, "400"},
                        {DCM_PixelSpacing, "0.5\\0.5"}};
    ImageSpec oneBit = frames;
    oneBit.bitsAllocated = oneBit.bitsStored = 1;
    oneBit.rescaleSlope = oneBit.rescaleIntercept = "";
    const std::pair<const char*, ImageSpec> specs[] = {
        {"ct12", fixtures::Ct12Bit(16, 16, {})},
        {"eight", eightBit},
        {"thirty-two", thirtyTwo},
        {"inverted", inverted},
        {"frames", frames},
        {"rgb", rgb},
        {"texts", texts},
        {"long-text", LongText()},
        {"one-bit", oneBit},
    };
    const std::pair<const char*, E_TransferSyntax> syntaxes[] = {
        {"explicit", EXS_LittleEndianExplicit},
        {"implicit", EXS_LittleEndianImplicit},
        {"big-endian", EXS_BigEndianExplicit},
        {"deflated", EXS_DeflatedLittleEndianExplicit},
        {"jpeg-lossless", EXS_JPEGProcess14SV1},
        {"jpeg-ls", EXS_JPEGLSLossless},
        {"rle", EXS_RLELossless},
        {"jpeg2000", EXS_JPEG2000LosslessOnly},
    };
    int written = 0;
    for (const auto& [specName, spec] : specs) {
        for (const auto& [syntaxName, xfer] : syntaxes) {
            // The encoders take at most 16 bits.
            if (spec.bitsAllocated > 16 && DcmXfer(xfer).isEncapsulated())
                continue;
            const auto path = folder / (std::string(specName) + "-" + syntaxName + ".dcm");
            try {
                fixtures::WriteFile(WithRamp(spec), path, xfer);
                ++written;
            } catch (const std::exception& error) {
                std::cerr << path.string() << ": " << error.what() << std::endl;
            }
        }
        // Frames in fragments of their own (deflated, as they are, JPEG XL), which the toolkit
        // cannot write.
        for (const char* syntax : {fixtures::kDeflatedFrames, fixtures::kEncapsulatedUncompressed,
                                   fixtures::kJpegXlLossless}) {
            const auto path = folder / (std::string(specName) + "-fragments-" + syntax + ".dcm");
            try {
                fixtures::WriteFragmentFrames(WithRamp(spec), path, syntax);
                ++written;
            } catch (const std::exception& error) {
                std::cerr << path.string() << ": " << error.what() << std::endl;
            }
        }
        // HTJ2K, which the toolkit cannot write, through OpenJPH's encoder.
        if (spec.bitsAllocated > 16)
            continue;
        const auto path = folder / (std::string(specName) + "-htj2k.dcm");
        try {
            const ImageSpec ramp = WithRamp(spec);
            fixtures::WriteHtj2kFile(ramp, path, fixtures::EncodeHtj2kFrames(ramp));
            ++written;
        } catch (const std::exception& error) {
            std::cerr << path.string() << ": " << error.what() << std::endl;
        }
    }
    written += WriteLayouts(folder);
    written += WriteManyFragments(folder);
    std::cout << written << " seeds written to " << folder.string() << std::endl;
    return 0;
}
