#include "tests/support/Jpeg2000Fixtures.h"

#include "imaging/OpenJpegHandles.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace fixtures {
namespace {

// OpenJPEG writes the codestream through these callbacks into memory.
struct MemoryWriter {
    Codestream bytes;
    size_t position = 0;

    void MoveTo(size_t target) {
        position = target;
        if (bytes.size() < position)
            bytes.resize(position);
    }
};

OPJ_SIZE_T Write(void* buffer, OPJ_SIZE_T size, void* user) {
    auto& writer = *static_cast<MemoryWriter*>(user);
    const size_t at = writer.position;
    writer.MoveTo(at + size);
    std::memcpy(writer.bytes.data() + at, buffer, size);
    return size;
}

OPJ_OFF_T Skip(OPJ_OFF_T offset, void* user) {
    auto& writer = *static_cast<MemoryWriter*>(user);
    writer.MoveTo(writer.position + static_cast<size_t>(offset));
    return offset;
}

OPJ_BOOL Seek(OPJ_OFF_T offset, void* user) {
    static_cast<MemoryWriter*>(user)->MoveTo(static_cast<size_t>(offset));
    return OPJ_TRUE;
}

using openjpeg::Image;

Image MakeImage(const ImageSpec& spec, int frame) {
    const int components = spec.samplesPerPixel;
    std::vector<opj_image_cmptparm_t> parameters(static_cast<size_t>(components));
    for (opj_image_cmptparm_t& p : parameters) {
        p.dx = p.dy = 1;
        p.w = static_cast<OPJ_UINT32>(spec.columns);
        p.h = static_cast<OPJ_UINT32>(spec.rows);
        p.prec = static_cast<OPJ_UINT32>(spec.bitsStored);
        p.sgnd = static_cast<OPJ_UINT32>(spec.pixelRepresentation);
    }
    Image image(opj_image_create(static_cast<OPJ_UINT32>(components), parameters.data(),
                                 components == 1 ? OPJ_CLRSPC_GRAY : OPJ_CLRSPC_SRGB));
    if (!image)
        throw std::runtime_error("cannot create OpenJPEG image");
    image->x1 = static_cast<OPJ_UINT32>(spec.columns);
    image->y1 = static_cast<OPJ_UINT32>(spec.rows);
    const size_t pixels = size_t(spec.rows) * size_t(spec.columns);
    const int32_t* values = spec.values.data() + size_t(frame) * pixels * size_t(components);
    const bool planar = spec.planarConfiguration == 1;
    for (size_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < size_t(components); ++c)
            image->comps[c].data[i] = values[planar ? c * pixels + i : i * size_t(components) + c];
    return image;
}

// One layer at full quality, as many resolutions as the image size allows; the reversible
// wavelet unless irreversible.
opj_cparameters_t EncoderParameters(const ImageSpec& spec, bool irreversible) {
    opj_cparameters_t parameters;
    opj_set_default_encoder_parameters(&parameters);
    parameters.irreversible = irreversible ? 1 : 0;
    parameters.tcp_numlayers = 1;
    parameters.tcp_rates[0] = 0;
    parameters.cp_disto_alloc = 1;
    parameters.tcp_mct = spec.samplesPerPixel == 3 ? 1 : 0;
    while (parameters.numresolution > 1 &&
           (1 << (parameters.numresolution - 1)) > std::min(spec.rows, spec.columns))
        --parameters.numresolution;
    return parameters;
}

} // namespace

ImageSpec RampImage(int rows, int columns, int bitsAllocated, int bitsStored,
                    int pixelRepresentation, int frames) {
    ImageSpec spec;
    spec.rows = rows;
    spec.columns = columns;
    spec.frames = frames;
    spec.bitsAllocated = bitsAllocated;
    spec.bitsStored = bitsStored;
    spec.pixelRepresentation = pixelRepresentation;
    spec.values = Ramp(spec, 7919);
    return spec;
}

Codestream EncodeJpeg2000(const ImageSpec& spec, int frame, bool jp2, bool irreversible) {
    Image image = MakeImage(spec, frame);
    opj_cparameters_t parameters = EncoderParameters(spec, irreversible);
    openjpeg::Codec codec(opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    openjpeg::Stream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
    MemoryWriter writer;
    opj_stream_set_user_data(stream.get(), &writer, nullptr);
    opj_stream_set_write_function(stream.get(), Write);
    opj_stream_set_skip_function(stream.get(), Skip);
    opj_stream_set_seek_function(stream.get(), Seek);
    if (!opj_setup_encoder(codec.get(), &parameters, image.get()) ||
        !opj_start_compress(codec.get(), image.get(), stream.get()) ||
        !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get()))
        throw std::runtime_error("cannot encode JPEG 2000 fixture");
    stream.reset(); // flushes what OpenJPEG still buffers
    return std::move(writer.bytes);
}

std::vector<Codestream> EncodeJpeg2000Frames(const ImageSpec& spec, bool jp2, bool irreversible) {
    std::vector<Codestream> codestreams;
    for (int frame = 0; frame < spec.frames; ++frame)
        codestreams.push_back(EncodeJpeg2000(spec, frame, jp2, irreversible));
    return codestreams;
}

void WriteJpeg2000File(const ImageSpec& spec, const std::filesystem::path& path,
                       const std::vector<Codestream>& codestreams, int fragmentsPerFrame,
                       E_TransferSyntax xfer) {
    ImageSpec attributes = spec;
    attributes.values.clear();
    auto file = MakeFile(attributes);
    auto* sequence = new DcmPixelSequence(DCM_PixelSequenceTag);
    sequence->insert(new DcmPixelItem(DCM_PixelItemTag));
    for (const Codestream& codestream : codestreams) {
        // Fragments of even length, the last one taking the rest.
        const size_t step = (codestream.size() / size_t(fragmentsPerFrame)) & ~size_t{1};
        for (int f = 0; f < fragmentsPerFrame; ++f) {
            const size_t begin = size_t(f) * step;
            const size_t end = f + 1 == fragmentsPerFrame ? codestream.size() : begin + step;
            auto* fragment = new DcmPixelItem(DCM_PixelItemTag);
            fragment->putUint8Array(codestream.data() + begin, static_cast<Uint32>(end - begin));
            sequence->insert(fragment);
        }
    }
    auto* pixelData = new DcmPixelData(DCM_PixelData);
    pixelData->putOriginalRepresentation(xfer, nullptr, sequence);
    file->getDataset()->insert(pixelData, true);
    if (file->saveFile(path.c_str(), xfer).bad())
        throw std::runtime_error("cannot write fixture " + path.string());
}

} // namespace fixtures
