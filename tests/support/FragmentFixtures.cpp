#include "tests/support/FragmentFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <jxl/encode.h>
#include <jxl/encode_cxx.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace fixtures {

Bytes Deflate(const Bytes& raw) {
    z_stream stream{};
    deflateInit2(&stream, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    Bytes out(deflateBound(&stream, raw.size()));
    stream.next_in = const_cast<Bytef*>(raw.data());
    stream.avail_in = static_cast<uInt>(raw.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// The codestream of everything added to the encoder.
Bytes Encoded(JxlEncoder& encoder) {
    JxlEncoderCloseInput(&encoder);
    Bytes out(4096);
    uint8_t* next = out.data();
    size_t left = out.size();
    JxlEncoderStatus status;
    while ((status = JxlEncoderProcessOutput(&encoder, &next, &left)) == JXL_ENC_NEED_MORE_OUTPUT) {
        const size_t used = size_t(next - out.data());
        out.resize(out.size() * 2);
        next = out.data() + used;
        left = out.size() - used;
    }
    if (status != JXL_ENC_SUCCESS)
        throw std::runtime_error("JPEG XL encoding failed");
    out.resize(size_t(next - out.data()));
    return out;
}

Bytes EncodeJpegXl(const Bytes& frame, const ImageSpec& spec, bool lossless) {
    const JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
    JxlBasicInfo info;
    JxlEncoderInitBasicInfo(&info);
    info.xsize = spec.columns;
    info.ysize = spec.rows;
    info.bits_per_sample = spec.bitsStored;
    info.num_color_channels = spec.samplesPerPixel;
    info.uses_original_profile = lossless ? JXL_TRUE : JXL_FALSE;
    JxlColorEncoding colour;
    JxlColorEncodingSetToSRGB(&colour, spec.samplesPerPixel == 1);
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    if (JxlEncoderSetBasicInfo(encoder.get(), &info) != JXL_ENC_SUCCESS ||
        JxlEncoderSetColorEncoding(encoder.get(), &colour) != JXL_ENC_SUCCESS ||
        (lossless ? JxlEncoderSetFrameLossless(settings, JXL_TRUE)
                  : JxlEncoderSetFrameDistance(settings, 1.0f)) != JXL_ENC_SUCCESS)
        throw std::runtime_error("cannot set up the JPEG XL encoder");
    // 16-bit input spans the full range of 16 bits, which the encoder scales to the stored bits.
    Bytes samples = frame;
    if (spec.bitsAllocated == 16)
        for (size_t i = 0; i + 1 < samples.size(); i += 2) {
            uint16_t value = 0;
            std::memcpy(&value, samples.data() + i, 2);
            value = static_cast<uint16_t>(
                std::lround(value * 65535.0 / double((1u << spec.bitsStored) - 1)));
            std::memcpy(samples.data() + i, &value, 2);
        }
    const JxlPixelFormat format = {uint32_t(spec.samplesPerPixel),
                                   spec.bitsAllocated == 8 ? JXL_TYPE_UINT8 : JXL_TYPE_UINT16,
                                   JXL_NATIVE_ENDIAN, 0};
    if (JxlEncoderAddImageFrame(settings, &format, samples.data(), samples.size()) !=
        JXL_ENC_SUCCESS)
        throw std::runtime_error("cannot encode a JPEG XL frame");
    return Encoded(*encoder);
}

Bytes RecompressJpeg(const Bytes& jpeg) {
    const JxlEncoderPtr encoder = JxlEncoderMake(nullptr);
    JxlEncoderFrameSettings* settings = JxlEncoderFrameSettingsCreate(encoder.get(), nullptr);
    if (JxlEncoderStoreJPEGMetadata(encoder.get(), JXL_TRUE) != JXL_ENC_SUCCESS ||
        JxlEncoderAddJPEGFrame(settings, jpeg.data(), jpeg.size()) != JXL_ENC_SUCCESS)
        throw std::runtime_error("cannot recompress the JPEG codestream");
    return Encoded(*encoder);
}

void WriteFragmentFrames(const ImageSpec& spec, const std::filesystem::path& path,
                         const char* syntax, const std::function<void(int, Bytes&)>& change) {
    if (spec.bitsAllocated < 8)
        throw std::runtime_error("frames of fewer than 8 bits are not written one by one here");
    auto file = MakeFile(spec);
    const Uint8* native = nullptr;
    if (file->getDataset()->findAndGetUint8Array(DCM_PixelData, native).bad() || !native)
        throw std::runtime_error("no pixel data to deflate");
    const size_t frameBytes = size_t(spec.rows) * spec.columns * spec.samplesPerPixel *
                              (spec.bitsAllocated <= 8    ? 1
                               : spec.bitsAllocated <= 16 ? 2
                                                          : 4);
    std::vector<Bytes> fragments;
    for (int frame = 0; frame < spec.frames; ++frame) {
        Bytes stream(native + frame * frameBytes, native + (frame + 1) * frameBytes);
        if (std::string_view(syntax) == kDeflatedFrames)
            stream = Deflate(stream);
        else if (std::string_view(syntax) != kEncapsulatedUncompressed)
            stream = EncodeJpegXl(stream, spec, std::string_view(syntax) == kJpegXlLossless);
        if (change)
            change(frame, stream);
        fragments.push_back(std::move(stream));
    }
    WriteFragments(*file, fragments, path, syntax);
}

void WriteFragments(DcmFileFormat& file, const std::vector<Bytes>& fragments,
                    const std::filesystem::path& path, const char* syntax) {
    auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
    sequence->insert(new DcmPixelItem(DCM_PixelItemTag)); // an empty offset table
    for (Bytes fragment : fragments) {
        if (fragment.size() % 2)
            fragment.push_back(0);
        auto* item = new DcmPixelItem(DCM_PixelItemTag);
        item->putUint8Array(fragment.data(), Uint32(fragment.size()));
        sequence->insert(item);
    }
    // The toolkit writes fragments only under a syntax it knows to hold them: RLE's, whose
    // encoding is the same explicit VR little endian; the meta header then names the real one.
    DcmDataset& dataset = *file.getDataset();
    auto* pixelData = new DcmPixelData(DCM_PixelData);
    pixelData->putOriginalRepresentation(EXS_RLELossless, nullptr, sequence);
    dataset.insert(pixelData, OFTrue);
    file.validateMetaInfo(EXS_RLELossless);
    DcmMetaInfo& meta = *file.getMetaInfo();
    meta.putAndInsertString(DCM_TransferSyntaxUID, syntax);
    meta.computeGroupLengthAndPadding(EGL_recalcGL, EPD_noChange, EXS_LittleEndianExplicit);
    if (file.saveFile(path.c_str(), EXS_RLELossless, EET_UndefinedLength, EGL_recalcGL,
                      EPD_noChange, 0, 0, EWM_dontUpdateMeta)
            .bad())
        throw std::runtime_error("cannot write fixture " + path.string());
}

} // namespace fixtures
