#include "tests/support/DicomFixtures.h"

#include "tests/support/Jpeg2000Fixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrleerg.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmjpeg/djencode.h>
#include <dcmtk/dcmjpeg/djrplol.h>
#include <dcmtk/dcmjpls/djencode.h>
#include <dcmtk/dcmjpls/djrparam.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <stdexcept>

namespace fixtures {
namespace {

// Samples of one bit follow each other across frames, least significant bit first.
std::vector<Uint8> PackBits(const std::vector<int32_t>& values) {
    std::vector<Uint8> bytes((values.size() + 15) / 16 * 2);
    for (size_t i = 0; i < values.size(); ++i)
        bytes[i / 8] |= static_cast<Uint8>((values[i] & 1) << (i % 8));
    return bytes;
}

std::vector<Uint8> PackSamples(const ImageSpec& spec) {
    if (spec.bitsAllocated == 1)
        return PackBits(spec.values);
    std::vector<Uint8> bytes;
    const int bytesPerSample = spec.bitsAllocated <= 8 ? 1 : (spec.bitsAllocated <= 16 ? 2 : 4);
    for (int32_t value : spec.values) {
        const auto raw = static_cast<uint32_t>(value);
        for (int b = 0; b < bytesPerSample; ++b)
            bytes.push_back(static_cast<Uint8>(raw >> (8 * b)));
    }
    if (bytes.size() % 2)
        bytes.push_back(0);
    return bytes;
}

void PutString(DcmDataset& dataset, const DcmTagKey& tag, const std::string& value) {
    if (dataset.putAndInsertString(tag, value.c_str()).bad())
        throw std::runtime_error("cannot set fixture attribute");
}

} // namespace

ImageSpec Ct12Bit(int rows, int columns, std::vector<int32_t> values) {
    ImageSpec spec;
    spec.rows = rows;
    spec.columns = columns;
    spec.bitsStored = 12;
    spec.rescaleSlope = "1";
    spec.rescaleIntercept = "-1024";
    spec.values = std::move(values);
    spec.attributes = {{DCM_Modality, "CT"}};
    return spec;
}

ImageSpec TableOnlyImage() {
    ImageSpec spec = Ct12Bit(1, 4, {1024, 1025, 1026, 1027});
    spec.edit = [](DcmDataset& dataset) {
        DcmItem* item = nullptr;
        dataset.findOrCreateSequenceItem(DCM_VOILUTSequence, item, 0);
        const Uint16 descriptor[] = {4, 0, 8};
        Uint16 data[4];
        std::copy(std::begin(kTableLevels), std::end(kTableLevels), data);
        item->putAndInsertUint16Array(DCM_LUTDescriptor, descriptor, 3);
        item->putAndInsertUint16Array(DCM_LUTData, data, 4);
    };
    return spec;
}

std::vector<int32_t> Ramp(const ImageSpec& spec, int step) {
    const int64_t count = int64_t{spec.rows} * spec.columns * spec.frames * spec.samplesPerPixel;
    const int64_t range = int64_t{1} << spec.bitsStored;
    const int64_t low = spec.pixelRepresentation ? -(range / 2) : 0;
    std::vector<int32_t> values;
    values.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i)
        values.push_back(static_cast<int32_t>(low + (i * step) % range));
    return values;
}

std::unique_ptr<DcmFileFormat> MakeFile(const ImageSpec& spec) {
    auto file = std::make_unique<DcmFileFormat>();
    DcmDataset& dataset = *file->getDataset();
    char uid[100];
    PutString(dataset, DCM_SOPClassUID, UID_SecondaryCaptureImageStorage);
    PutString(dataset, DCM_SOPInstanceUID,
              dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT));
    PutString(dataset, DCM_StudyInstanceUID, dcmGenerateUniqueIdentifier(uid, SITE_STUDY_UID_ROOT));
    PutString(dataset, DCM_SeriesInstanceUID,
              dcmGenerateUniqueIdentifier(uid, SITE_SERIES_UID_ROOT));
    dataset.putAndInsertUint16(DCM_Rows, static_cast<Uint16>(spec.rows));
    dataset.putAndInsertUint16(DCM_Columns, static_cast<Uint16>(spec.columns));
    dataset.putAndInsertUint16(DCM_BitsAllocated, static_cast<Uint16>(spec.bitsAllocated));
    dataset.putAndInsertUint16(DCM_BitsStored, static_cast<Uint16>(spec.bitsStored));
    dataset.putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(spec.bitsStored - 1));
    dataset.putAndInsertUint16(DCM_PixelRepresentation,
                               static_cast<Uint16>(spec.pixelRepresentation));
    dataset.putAndInsertUint16(DCM_SamplesPerPixel, static_cast<Uint16>(spec.samplesPerPixel));
    if (spec.samplesPerPixel > 1)
        dataset.putAndInsertUint16(DCM_PlanarConfiguration,
                                   static_cast<Uint16>(spec.planarConfiguration));
    if (!spec.photometric.empty())
        PutString(dataset, DCM_PhotometricInterpretation, spec.photometric);
    if (spec.frames > 1)
        PutString(dataset, DCM_NumberOfFrames, std::to_string(spec.frames));
    if (!spec.rescaleSlope.empty())
        PutString(dataset, DCM_RescaleSlope, spec.rescaleSlope);
    if (!spec.rescaleIntercept.empty())
        PutString(dataset, DCM_RescaleIntercept, spec.rescaleIntercept);
    for (const auto& [tag, value] : spec.attributes)
        PutString(dataset, tag, value);
    for (const auto& [tag, values] : spec.words) {
        if (dataset.putAndInsertUint16Array(tag, values.data(), values.size()).bad())
            throw std::runtime_error("cannot set fixture attribute");
    }
    if (!spec.values.empty()) {
        const std::vector<Uint8> bytes = PackSamples(spec);
        if (spec.bitsAllocated <= 8)
            dataset.putAndInsertUint8Array(DCM_PixelData, bytes.data(), bytes.size());
        else
            dataset.putAndInsertUint16Array(
                DCM_PixelData, reinterpret_cast<const Uint16*>(bytes.data()), bytes.size() / 2);
    }
    if (spec.edit)
        spec.edit(dataset);
    return file;
}

void WriteFile(const ImageSpec& spec, const std::filesystem::path& path, E_TransferSyntax xfer) {
    // Registered once for the test process, and removed as it ends, so that the toolkit's codec
    // list holds nothing at the leak check.
    static const struct Encoders {
        Encoders() {
            DJEncoderRegistration::registerCodecs();
            // The encoder's cooked path (through the toolkit's image) pads an odd-length frame of
            // a multi-frame colour image outside its buffer, writing streams that decode on some
            // runs only; its raw path encodes the stored values as they are.
            DJLSEncoderRegistration::registerCodecs(0, 0, 0, 0, OFFalse);
            DcmRLEEncoderRegistration::registerCodecs();
        }
        ~Encoders() {
            DJEncoderRegistration::cleanup();
            DJLSEncoderRegistration::cleanup();
            DcmRLEEncoderRegistration::cleanup();
        }
    } encoders;
    if (xfer == EXS_JPEG2000LosslessOnly || xfer == EXS_JPEG2000)
        return WriteJpeg2000File(spec, path,
                                 EncodeJpeg2000Frames(spec, false, xfer == EXS_JPEG2000), 1, xfer);
    auto file = MakeFile(spec);
    DcmDataset& dataset = *file->getDataset();
    const DJ_RPLossless losslessJpeg;
    const DJLSRepresentationParameter losslessJpegLs;
    const DcmRepresentationParameter* parameter = nullptr;
    if (xfer == EXS_JPEGProcess14SV1 || xfer == EXS_JPEGProcess14)
        parameter = &losslessJpeg;
    else if (xfer == EXS_JPEGLSLossless)
        parameter = &losslessJpegLs;
    if (dataset.chooseRepresentation(xfer, parameter).bad() || !dataset.canWriteXfer(xfer))
        throw std::runtime_error("cannot encode fixture");
    if (file->saveFile(path.c_str(), xfer).bad())
        throw std::runtime_error("cannot write fixture " + path.string());
}

TempDir::TempDir() {
    std::random_device random;
    m_path = std::filesystem::temp_directory_path() /
             ("tavimo-test-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(m_path);
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path SamplesDir() {
    return TAVIMO_SAMPLES_DIR_VALUE;
}

bool SamplesPresent() {
    return std::filesystem::is_regular_file(SamplesDir() / "catalog.tsv");
}

std::string SamplesMissing() {
    return "the public sample files are not there: this test reads them from " +
           SamplesDir().lexically_normal().string() +
           " (the folder ../shared/dicom-samples beside the repository, or -DTAVIMO_SAMPLES_DIR)";
}

void WriteRepeatedFrames(const std::filesystem::path& single, const std::filesystem::path& path,
                         int frames) {
    DcmFileFormat file;
    file.loadFile(single.c_str());
    DcmDataset& dataset = *file.getDataset();
    const E_TransferSyntax xfer = dataset.getOriginalXfer();
    DcmElement* element = nullptr;
    dataset.findAndGetElement(DCM_PixelData, element);
    DcmPixelSequence* source = nullptr;
    static_cast<DcmPixelData*>(element)->getEncapsulatedRepresentation(xfer, nullptr, source);
    DcmPixelItem* fragment = nullptr;
    source->getItem(fragment, 1);
    Uint8* bytes = nullptr;
    fragment->getUint8Array(bytes);
    const std::vector<Uint8> codestream(bytes, bytes + fragment->getLength());

    auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
    sequence->insert(new DcmPixelItem(DCM_PixelItemTag)); // an empty offset table
    for (int frame = 0; frame < frames; ++frame) {
        auto* item = new DcmPixelItem(DCM_PixelItemTag);
        item->putUint8Array(codestream.data(), Uint32(codestream.size()));
        sequence->insert(item);
    }
    auto* multi = new DcmPixelData(DCM_PixelData);
    multi->putOriginalRepresentation(xfer, nullptr, sequence);
    dataset.insert(multi, OFTrue);
    if (frames > 1)
        dataset.putAndInsertString(DCM_NumberOfFrames, std::to_string(frames).c_str());
    file.saveFile(path.c_str(), xfer);
}

} // namespace fixtures
