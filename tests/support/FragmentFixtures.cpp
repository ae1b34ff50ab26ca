#include "tests/support/FragmentFixtures.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <zlib.h>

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

void WriteFragmentFrames(const ImageSpec& spec, const std::filesystem::path& path,
                         const char* syntax, const std::function<void(int, Bytes&)>& change) {
    if (spec.bitsAllocated < 8)
        throw std::runtime_error("frames of fewer than 8 bits are not deflated one by one here");
    auto file = MakeFile(spec);
    DcmDataset& dataset = *file->getDataset();
    const Uint8* native = nullptr;
    if (dataset.findAndGetUint8Array(DCM_PixelData, native).bad() || !native)
        throw std::runtime_error("no pixel data to deflate");
    const size_t frameBytes = size_t(spec.rows) * spec.columns * spec.samplesPerPixel *
                              (spec.bitsAllocated <= 8    ? 1
                               : spec.bitsAllocated <= 16 ? 2
                                                          : 4);
    auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
    sequence->insert(new DcmPixelItem(DCM_PixelItemTag)); // an empty offset table
    for (int frame = 0; frame < spec.frames; ++frame) {
        Bytes stream(native + frame * frameBytes, native + (frame + 1) * frameBytes);
        if (std::string_view(syntax) == kDeflatedFrames)
            stream = Deflate(stream);
        if (change)
            change(frame, stream);
        if (stream.size() % 2)
            stream.push_back(0);
        auto* item = new DcmPixelItem(DCM_PixelItemTag);
        item->putUint8Array(stream.data(), Uint32(stream.size()));
        sequence->insert(item);
    }
    // The toolkit writes fragments only under a syntax it knows to hold them: RLE's, whose
    // encoding is the same explicit VR little endian; the meta header then names the real one.
    auto* pixelData = new DcmPixelData(DCM_PixelData);
    pixelData->putOriginalRepresentation(EXS_RLELossless, nullptr, sequence);
    dataset.insert(pixelData, OFTrue);
    file->validateMetaInfo(EXS_RLELossless);
    file->getMetaInfo()->putAndInsertString(DCM_TransferSyntaxUID, syntax);
    if (file->saveFile(path.c_str(), EXS_RLELossless, EET_UndefinedLength, EGL_recalcGL,
                       EPD_noChange, 0, 0, EWM_dontUpdateMeta)
            .bad())
        throw std::runtime_error("cannot write fixture " + path.string());
}

} // namespace fixtures
