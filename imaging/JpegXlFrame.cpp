/*
 * Decodes one JPEG XL frame through libjxl and offers the function to the host program in a module
 * table. The dataset's layout is read first and fixes the output format; the codestream's own
 * header must then agree with it before a buffer is handed over. The decoder's events drive the
 * rest: header, request for a buffer, finished image. Samples of 16 bits are scaled back at the
 * end, and colour frames also update the dataset.
 */
#include "imaging/CodecModules.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <jxl/decode.h>
#include <jxl/decode_cxx.h>

#include <cstring>
#include <vector>

namespace {

OFCondition Failure(const char* text) {
    return makeOFCondition(OFM_dcmdata, 0xE5, OF_error, text);
}

struct Layout {
    Uint16 rows = 0, columns = 0, samples = 0, bitsAllocated = 0, bitsStored = 0;
};

// Stops at the first attribute that is missing or out of range. Bits Stored serves only this
// check; the scaling goes by the codestream's bits.
bool ReadLayout(DcmItem& dataset, Layout& layout) {
    return dataset.findAndGetUint16(DCM_Rows, layout.rows).good() &&
           dataset.findAndGetUint16(DCM_Columns, layout.columns).good() &&
           dataset.findAndGetUint16(DCM_SamplesPerPixel, layout.samples).good() &&
           dataset.findAndGetUint16(DCM_BitsAllocated, layout.bitsAllocated).good() &&
           dataset.findAndGetUint16(DCM_BitsStored, layout.bitsStored).good() &&
           (layout.samples == 1 || layout.samples == 3) &&
           (layout.bitsAllocated == 8 || layout.bitsAllocated == 16) && layout.bitsStored >= 1 &&
           layout.bitsStored <= layout.bitsAllocated;
}

// Whether the codestream's picture is the one the dataset declares.
bool Matches(const JxlBasicInfo& info, const Layout& layout) {
    // Fewer bits than allocated are accepted: 12 bits fit 16 allocated, while 16 bits are refused
    // for 8.
    return info.xsize == layout.columns && info.ysize == layout.rows &&
           info.num_color_channels == layout.samples &&
           info.bits_per_sample <= layout.bitsAllocated;
}

// libjxl gives 16-bit output scaled to the full range of 16 bits; the codestream's own bits
// (a 12-bit CT, say) are its values scaled back, which is exact for lossless data.
void ScaleToStoredBits(std::span<Uint8> out, uint32_t bits) {
    if (bits >= 16)
        return;
    const uint32_t top = (1u << bits) - 1;
    uint16_t* samples = reinterpret_cast<uint16_t*>(out.data()); // the frame's own 16-bit buffer
    // Adding 32767 rounds to the nearest value. At 12 bits top is 4095, so 65535 becomes 4095 and
    // 32776 becomes 2048. The product fits 32 bits, since top is at most 32767 here.
    for (size_t i = 0; i < out.size() / 2; ++i)
        samples[i] = static_cast<uint16_t>((samples[i] * top + 32767u) / 65535u);
}

std::vector<Uint8> Joined(const FrameBytes& fragments) {
    std::vector<Uint8> bytes;
    for (const std::span<const Uint8> fragment : fragments)
        bytes.insert(bytes.end(), fragment.begin(), fragment.end());
    return bytes;
}

} // namespace

namespace jpegxl_module {

OFCondition DecodeJpegXlFrame(DcmItem& dataset, const FrameBytes& fragments, std::span<Uint8> out,
                              OFString& colourModel) {
    Layout layout;
    if (!ReadLayout(dataset, layout))
        return Failure("JPEG XL dataset declares a pixel layout that cannot be decoded");
    // libjxl reads from this buffer without copying it, so it is declared before the decoder and
    // destroyed after it.
    const std::vector<Uint8> stream = Joined(fragments);
    const JxlDecoderPtr decoder = JxlDecoderMake(nullptr);
    if (!decoder ||
        JxlDecoderSubscribeEvents(decoder.get(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE) !=
            JXL_DEC_SUCCESS ||
        JxlDecoderSetKeepOrientation(decoder.get(), JXL_TRUE) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), stream.data(), stream.size()) != JXL_DEC_SUCCESS)
        return Failure("JPEG XL decoder did not start");
    JxlDecoderCloseInput(decoder.get());
    // An alignment of 0 packs the rows without padding, so the size asked for below is exactly the
    // samples' size.
    const JxlPixelFormat format = {layout.samples,
                                   layout.bitsAllocated == 8 ? JXL_TYPE_UINT8 : JXL_TYPE_UINT16,
                                   JXL_NATIVE_ENDIAN, 0};
    JxlBasicInfo info{};
    for (;;) {
        switch (JxlDecoderProcessInput(decoder.get())) {
        case JXL_DEC_BASIC_INFO:
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS ||
                !Matches(info, layout))
                return Failure("JPEG XL codestream does not match the dataset's pixel layout");
            break;
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            size_t size = 0;
            // The caller's buffer must match exactly, not merely be large enough: 512 by 512 gray
            // samples of 16 bits need 524288 bytes.
            if (JxlDecoderImageOutBufferSize(decoder.get(), &format, &size) != JXL_DEC_SUCCESS ||
                size != out.size() ||
                JxlDecoderSetImageOutBuffer(decoder.get(), &format, out.data(), out.size()) !=
                    JXL_DEC_SUCCESS)
                return Failure("JPEG XL frame does not fit its frame");
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            // This relies on info, filled by the earlier header event. The function returns at the
            // first full image, so later frames of an animation are not decoded.
            if (layout.bitsAllocated == 16)
                ScaleToStoredBits(out, info.bits_per_sample);
            // A gray frame leaves colourModel and the dataset as they were.
            if (layout.samples == 1)
                return EC_Normal;
            colourModel = "RGB"; // interleaved, whatever the file stored
            return dataset.putAndInsertUint16(DCM_PlanarConfiguration, 0);
        default: // the input is closed, so a stream cut short is an error too
            return Failure("JPEG XL codestream damaged or cut short");
        }
    }
}

} // namespace jpegxl_module

TAVIMO_MODULE_ENTRY const JpegXlModule* tavimo_jpegxl_module() {
    // The table has static storage, so the pointer stays valid between calls and is not the
    // caller's to free.
    static const JpegXlModule table{&jpegxl_module::DecodeJpegXlFrame};
    return &table;
}
