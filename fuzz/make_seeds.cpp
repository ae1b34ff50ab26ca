// Writes the fuzzer's generated seeds into the folder given: small images of every pixel layout
// and transfer syntax the loader handles, made with the tests' fixtures.
#include "tests/support/DicomFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <iostream>
#include <string>

namespace {

fixtures::ImageSpec WithRamp(fixtures::ImageSpec spec) {
    spec.values = fixtures::Ramp(spec, 7);
    return spec;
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
    const std::pair<const char*, ImageSpec> specs[] = {
        {"ct12", fixtures::Ct12Bit(16, 16, {})},
        {"eight", eightBit},
        {"thirty-two", thirtyTwo},
        {"inverted", inverted},
        {"frames", frames},
        {"rgb", rgb},
        {"texts", texts},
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
    }
    std::cout << written << " seeds written to " << folder.string() << std::endl;
    return 0;
}
