#include "imaging/Jpeg2000Codestream.h"

#include "imaging/HighThroughputBodies.h"
#include "imaging/OpenJpegHandles.h"

#include <dcmtk/oflog/oflog.h>
#include <dcmtk/ofstd/ofconsol.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace {

constexpr std::array<uint8_t, 4> kCodestreamStart = {0xFF, 0x4F, 0xFF, 0x51};
constexpr std::array<uint8_t, 12> kJp2Signature = {0x00, 0x00, 0x00, 0x0C, 0x6A, 0x50,
                                                   0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};

template <size_t N>
bool BeginsWith(std::span<const uint8_t> data, const std::array<uint8_t, N>& magic) {
    return data.size() >= N && std::equal(magic.begin(), magic.end(), data.begin());
}

// OpenJPEG ends its messages with a line end; the console line adds its own.
std::string Trimmed(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

// A warning line on the toolkit's console, in the form of the toolkit's own log warnings, where
// the toolkit's log shows warnings.
void OnWarning(const char* message, void*) {
    static const OFLogger logger = OFLog::getLogger("dcmtk.tavimo.openjpeg");
    if (!logger.isEnabledFor(OFLogger::WARN_LOG_LEVEL))
        return;
    ofConsole.lockCerr() << "W: OpenJPEG: " << Trimmed(message) << std::endl;
    ofConsole.unlockCerr();
}

// Errors are written as warnings too. The first one explains the failure; those after it only
// say which step gave up.
void OnError(const char* message, void* firstError) {
    if (auto& text = *static_cast<std::string*>(firstError); text.empty())
        text = Trimmed(message);
    OnWarning(message, nullptr);
}

// The codestream in memory, read by OpenJPEG through its stream callbacks.
struct MemoryReader {
    std::span<const uint8_t> data;
    size_t position = 0;
};

OPJ_SIZE_T Read(void* buffer, OPJ_SIZE_T size, void* user) {
    auto& reader = *static_cast<MemoryReader*>(user);
    const size_t left = reader.data.size() - reader.position;
    if (left == 0)
        return static_cast<OPJ_SIZE_T>(-1);
    const size_t count = std::min<size_t>(size, left);
    std::memcpy(buffer, reader.data.data() + reader.position, count);
    reader.position += count;
    return count;
}

OPJ_OFF_T Skip(OPJ_OFF_T offset, void* user) {
    auto& reader = *static_cast<MemoryReader*>(user);
    const auto left = static_cast<OPJ_OFF_T>(reader.data.size() - reader.position);
    const OPJ_OFF_T count =
        std::clamp<OPJ_OFF_T>(offset, -static_cast<OPJ_OFF_T>(reader.position), left);
    reader.position = static_cast<size_t>(static_cast<OPJ_OFF_T>(reader.position) + count);
    return count;
}

OPJ_BOOL Seek(OPJ_OFF_T offset, void* user) {
    auto& reader = *static_cast<MemoryReader*>(user);
    if (offset < 0 || static_cast<uint64_t>(offset) > reader.data.size())
        return OPJ_FALSE;
    reader.position = static_cast<size_t>(offset);
    return OPJ_TRUE;
}

using openjpeg::Codec;
using openjpeg::Image;
using openjpeg::Stream;

Codec MakeCodec(std::span<const uint8_t> data, std::string& firstError) {
    Codec codec(
        opj_create_decompress(BeginsWith(data, kJp2Signature) ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!codec || !opj_setup_decoder(codec.get(), &parameters))
        return nullptr;
    opj_set_warning_handler(codec.get(), OnWarning, nullptr);
    opj_set_error_handler(codec.get(), OnError, &firstError);
    // A codestream cut short is an error, not an image with missing parts.
    opj_decoder_set_strict_mode(codec.get(), OPJ_TRUE);
    return codec;
}

Stream MakeStream(MemoryReader& reader) {
    Stream stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE));
    if (!stream)
        return nullptr;
    opj_stream_set_user_data(stream.get(), &reader, nullptr);
    opj_stream_set_user_data_length(stream.get(), reader.data.size());
    opj_stream_set_read_function(stream.get(), Read);
    opj_stream_set_skip_function(stream.get(), Skip);
    opj_stream_set_seek_function(stream.get(), Seek);
    return stream;
}

// What differs between the header and the frame the dataset declares, or an empty text.
std::string HeaderMismatch(const opj_image_t& image, const Jpeg2000Frame& frame) {
    const int64_t width = int64_t{image.x1} - image.x0;
    const int64_t height = int64_t{image.y1} - image.y0;
    if (width != frame.columns || height != frame.rows)
        return "JPEG 2000 image is " + std::to_string(width) + " x " + std::to_string(height) +
               ", the dataset declares " + std::to_string(frame.columns) + " x " +
               std::to_string(frame.rows);
    if (image.numcomps != static_cast<OPJ_UINT32>(frame.samplesPerPixel))
        return "JPEG 2000 image has " + std::to_string(image.numcomps) +
               " components, the dataset declares " + std::to_string(frame.samplesPerPixel) +
               " samples per pixel";
    for (OPJ_UINT32 c = 0; c < image.numcomps; ++c) {
        const opj_image_comp_t& component = image.comps[c];
        if (component.dx != 1 || component.dy != 1 || component.w != width || component.h != height)
            return "JPEG 2000 subsampled components are not supported";
        if (component.prec < 1 || component.prec > static_cast<OPJ_UINT32>(frame.bitsAllocated))
            return "JPEG 2000 component precision " + std::to_string(component.prec) +
                   " does not fit " + std::to_string(frame.bitsAllocated) + " bits allocated";
    }
    return {};
}

// Component samples become samples of T; values keep their low bits, so signed values come out
// in two's complement, as stored pixel data holds them.
template <typename T> void Interleave(const opj_image_t& image, T* out) {
    const size_t count = size_t{image.comps[0].w} * image.comps[0].h;
    const size_t step = image.numcomps;
    if (step == 1) {
        // One component: a plain conversion, in blocks of a fixed count, which the compiler
        // vectorizes (a loop of unknown count it leaves scalar at this optimization level).
        constexpr size_t kBlock = 1024;
        const OPJ_INT32* source = image.comps[0].data;
        size_t i = 0;
        for (; i + kBlock <= count; i += kBlock)
            for (size_t k = 0; k < kBlock; ++k)
                out[i + k] = static_cast<T>(source[i + k]);
        for (; i < count; ++i)
            out[i] = static_cast<T>(source[i]);
        return;
    }
    for (size_t c = 0; c < step; ++c) {
        const OPJ_INT32* source = image.comps[c].data;
        T* target = out + c;
        for (size_t i = 0; i < count; ++i)
            target[i * step] = static_cast<T>(source[i]);
    }
}

std::string Damaged(const std::string& firstError) {
    return "JPEG 2000 codestream damaged" + (firstError.empty() ? "" : ": " + firstError);
}

} // namespace

bool StartsJpeg2000(std::span<const uint8_t> data) {
    return BeginsWith(data, kCodestreamStart) || BeginsWith(data, kJp2Signature);
}

void ComponentSamples::Release::operator()(int32_t* data) const {
    opj_image_data_free(data);
}

// Takes a decoded image's one component over from OpenJPEG.
class ComponentTaker {
public:
    static void Take(opj_image_comp_t& component, ComponentSamples& out) {
        out.m_size = size_t{component.w} * component.h;
        out.m_data.reset(component.data);
        component.data = nullptr;
    }
};

namespace {

// Decodes the codestream into image after checking its header against frame; an empty text on
// success, otherwise what went wrong.
std::string DecodeImage(std::span<const uint8_t> data, const Jpeg2000Frame& frame,
                        openjpeg::Image& image) {
    if (HighThroughputTileDataHoldsMarker(data))
        return "JPEG 2000 codestream damaged: a marker code within the tile data";
    std::string firstError;
    const Codec codec = MakeCodec(data, firstError);
    MemoryReader reader{data};
    const Stream stream = MakeStream(reader);
    if (!codec || !stream)
        return "JPEG 2000 decoder cannot be set up";
    opj_image_t* header = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &header))
        return Damaged(firstError);
    image.reset(header);
    if (std::string mismatch = HeaderMismatch(*image, frame); !mismatch.empty())
        return mismatch;
    if (!opj_decode(codec.get(), stream.get(), image.get()) ||
        !opj_end_decompress(codec.get(), stream.get()))
        return Damaged(firstError);
    for (OPJ_UINT32 c = 0; c < image->numcomps; ++c)
        if (!image->comps[c].data)
            return Damaged(firstError);
    return {};
}

} // namespace

std::string DecodeJpeg2000(std::span<const uint8_t> data, const Jpeg2000Frame& frame,
                           std::span<uint8_t> out) {
    if (out.size() < frame.bytes())
        return "JPEG 2000 frame buffer too small";
    Image image;
    if (std::string failure = DecodeImage(data, frame, image); !failure.empty())
        return failure;
    if (frame.bitsAllocated == 8)
        Interleave(*image, out.data());
    else
        Interleave(*image, reinterpret_cast<uint16_t*>(out.data()));
    return {};
}

std::string DecodeJpeg2000Component(std::span<const uint8_t> data, const Jpeg2000Frame& frame,
                                    ComponentSamples& out) {
    if (frame.samplesPerPixel != 1)
        return "JPEG 2000 frame of several components asked for as one";
    Image image;
    if (std::string failure = DecodeImage(data, frame, image); !failure.empty())
        return failure;
    ComponentTaker::Take(image->comps[0], out);
    return {};
}
