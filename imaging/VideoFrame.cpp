#include "imaging/VideoFrame.h"

#include <dcmtk/dcmdata/dcdeftag.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

OFCondition Failure(const char* text) {
    return makeOFCondition(OFM_dcmdata, 0xE6, OF_error, text);
}

struct Layout {
    Uint16 rows = 0, columns = 0, samples = 0, bitsAllocated = 0;
};

bool ReadLayout(DcmItem& dataset, Layout& layout) {
    return dataset.findAndGetUint16(DCM_Rows, layout.rows).good() &&
           dataset.findAndGetUint16(DCM_Columns, layout.columns).good() &&
           dataset.findAndGetUint16(DCM_SamplesPerPixel, layout.samples).good() &&
           dataset.findAndGetUint16(DCM_BitsAllocated, layout.bitsAllocated).good() &&
           (layout.samples == 1 || layout.samples == 3) && layout.bitsAllocated == 8;
}

AVCodecID CodecOf(FragmentSyntax syntax) {
    switch (syntax) {
    case FragmentSyntax::Mpeg2Video:
        return AV_CODEC_ID_MPEG2VIDEO;
    case FragmentSyntax::AvcVideo:
        return AV_CODEC_ID_H264;
    default:
        return AV_CODEC_ID_HEVC;
    }
}

struct CodecDeleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
    void operator()(AVFrame* picture) const { av_frame_free(&picture); }
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
template <typename T> using Owned = std::unique_ptr<T, CodecDeleter>;

// The fragments' joined bytes, followed by the zero padding the parser and decoders may read.
std::vector<Uint8> PaddedStream(const FrameBytes& fragments) {
    std::vector<Uint8> bytes;
    for (const std::span<const Uint8> fragment : fragments)
        bytes.insert(bytes.end(), fragment.begin(), fragment.end());
    bytes.resize(bytes.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    return bytes;
}

bool IsEightBit(const AVFrame& picture) {
    const AVPixFmtDescriptor* format =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
    return format && format->comp[0].depth == 8 && !(format->flags & AV_PIX_FMT_FLAG_RGB);
}

// The luma plane row by row into out.
void CopyLuma(const AVFrame& picture, std::span<Uint8> out) {
    const size_t width = size_t(picture.width);
    for (int row = 0; row < picture.height; ++row)
        std::copy_n(picture.data[0] + ptrdiff_t(row) * picture.linesize[0], width,
                    out.data() + row * width);
}

// The picture converted to interleaved RGB in out, by the colour matrix and range it declares
// (BT.601 where it declares none).
OFCondition ConvertToRgb(const AVFrame& picture, std::span<Uint8> out) {
    const Owned<SwsContext> scaler(sws_getContext(
        picture.width, picture.height, static_cast<AVPixelFormat>(picture.format), picture.width,
        picture.height, AV_PIX_FMT_RGB24, SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
        nullptr, nullptr, nullptr));
    if (!scaler)
        return Failure("Video frame's pixel format cannot be converted to RGB");
    const int space =
        picture.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(picture.colorspace);
    const int* matrix = sws_getCoefficients(space);
    sws_setColorspaceDetails(scaler.get(), matrix, picture.color_range == AVCOL_RANGE_JPEG, matrix,
                             1, 0, 1 << 16, 1 << 16);
    uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {picture.width * 3, 0, 0, 0};
    if (sws_scale(scaler.get(), picture.data, picture.linesize, 0, picture.height, planes,
                  strides) != picture.height)
        return Failure("Video frame's pixel format cannot be converted to RGB");
    return EC_Normal;
}

// Checks the decoded picture against the dataset and copies it into out.
OFCondition TakePicture(const AVFrame& picture, const Layout& layout, std::span<Uint8> out,
                        OFString& colourModel) {
    if (picture.width != layout.columns || picture.height != layout.rows)
        return Failure("Video frame's size differs from the dataset's Rows and Columns");
    if (!IsEightBit(picture))
        return Failure("Video frame's samples are not of the dataset's 8 bits");
    if (out.size() != size_t(layout.rows) * layout.columns * layout.samples)
        return Failure("Video frame does not fit its frame");
    if (layout.samples == 1) {
        CopyLuma(picture, out);
        colourModel = "MONOCHROME2";
        return EC_Normal;
    }
    colourModel = "RGB"; // interleaved, whatever the file stored
    return ConvertToRgb(picture, out);
}

// The decoder's one pass over a stream it holds, which gives out the pictures in presentation
// order and can go on from the last one it gave: stepping forward costs the frames between.
class VideoDecoder {
public:
    VideoDecoder(AVCodecID codecId, std::vector<Uint8> padded)
        : m_codecId(codecId), m_stream(std::move(padded)),
          m_length(m_stream.size() - AV_INPUT_BUFFER_PADDING_SIZE) {
        const AVCodec* codec = avcodec_find_decoder(codecId);
        if (!codec)
            return;
        m_context.reset(avcodec_alloc_context3(codec));
        m_parser.reset(av_parser_init(codecId));
        m_packet.reset(av_packet_alloc());
        m_picture.reset(av_frame_alloc());
        if (m_context) {
            m_context->thread_count = 0; // as many slice threads as the machine has
            m_context->thread_type = FF_THREAD_SLICE;
        }
        m_started = m_context && m_parser && m_packet && m_picture &&
                    avcodec_open2(m_context.get(), codec, nullptr) == 0;
    }

    bool Started() const { return m_started; }
    bool Damaged() const { return m_damaged; }
    Uint32 Given() const { return m_given; }
    const AVFrame& Picture() const { return *m_picture; }

    // Whether this pass over stream, in codecId, has not gone past picture wanted.
    bool CanReach(AVCodecID codecId, const std::vector<Uint8>& stream, Uint32 wanted) const {
        return m_started && !m_damaged && codecId == m_codecId && uint64_t{wanted} + 1 >= m_given &&
               stream == m_stream;
    }

    // Feeds the stream through the parser and the decoder until picture wanted is out or the
    // stream, drained, gives no more. Every turn consumes input or gives out a packet.
    bool Advance(Uint32 wanted) {
        if (m_holding && m_given == uint64_t{wanted} + 1)
            return true;
        m_wanted = wanted;
        m_holding = false;
        Receive(); // pictures the decoder held back
        while (!m_holding && !m_damaged && !m_parsed)
            Parse();
        if (!m_holding && !m_damaged && !m_drained) {
            m_drained = true;
            Send(nullptr); // drains the pictures the decoder still holds back
        }
        return m_holding;
    }

private:
    void Parse() {
        const size_t left = m_length - m_offset;
        const int chunk = int(std::min<size_t>(left, 1 << 20));
        const int used =
            av_parser_parse2(m_parser.get(), m_context.get(), &m_packet->data, &m_packet->size,
                             m_stream.data() + m_offset, chunk, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0 || (used == 0 && left > 0 && m_packet->size == 0)) {
            m_damaged = true;
            return;
        }
        m_offset += size_t(used);
        if (m_packet->size > 0)
            Send(m_packet.get());
        else if (left == 0)
            m_parsed = true; // the parser has given out its last packet
    }

    void Send(AVPacket* packet) {
        const int sent = avcodec_send_packet(m_context.get(), packet);
        if (sent < 0 && sent != AVERROR_EOF)
            m_damaged = true;
        else
            Receive();
    }

    void Receive() {
        while (!m_holding) {
            const int received = avcodec_receive_frame(m_context.get(), m_picture.get());
            if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
                return;
            if (received < 0) {
                m_damaged = true;
                return;
            }
            m_holding = m_given++ == m_wanted;
        }
    }

    AVCodecID m_codecId;
    std::vector<Uint8> m_stream;
    size_t m_length = 0;
    size_t m_offset = 0;
    Owned<AVCodecContext> m_context;
    Owned<AVCodecParserContext> m_parser;
    Owned<AVPacket> m_packet;
    Owned<AVFrame> m_picture;
    Uint32 m_wanted = 0;
    Uint32 m_given = 0;
    bool m_started = false;
    bool m_holding = false;
    bool m_damaged = false;
    bool m_parsed = false;
    bool m_drained = false;
};

// The last decoder, kept for the next frame step; loads run on worker threads, one at a time
// through it.
std::mutex& LastDecoderMutex() {
    static std::mutex mutex;
    return mutex;
}
std::unique_ptr<VideoDecoder>& LastDecoder() {
    static std::unique_ptr<VideoDecoder> decoder;
    return decoder;
}

} // namespace

OFCondition DecodeVideoFrame(DcmItem& dataset, FragmentSyntax syntax, const FrameBytes& fragments,
                             Uint32 frame, std::span<Uint8> out, OFString& colourModel) {
    // The decoders' own messages would go to the terminal; the condition says what went wrong.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    Layout layout;
    if (!ReadLayout(dataset, layout))
        return Failure("Video dataset declares a pixel layout that cannot be decoded");
    std::vector<Uint8> stream = PaddedStream(fragments);
    const AVCodecID codec = CodecOf(syntax);
    const std::lock_guard lock(LastDecoderMutex());
    std::unique_ptr<VideoDecoder>& decoder = LastDecoder();
    if (!decoder || !decoder->CanReach(codec, stream, frame))
        decoder = std::make_unique<VideoDecoder>(codec, std::move(stream));
    if (!decoder->Started())
        return Failure("Video decoder did not start");
    if (decoder->Advance(frame))
        return TakePicture(decoder->Picture(), layout, out, colourModel);
    // A stream that gives out no picture at all is not one the decoder can read.
    if (decoder->Damaged() || decoder->Given() == 0)
        return Failure("Video stream damaged: the frame cannot be decoded");
    return Failure("Video stream ends before the frame");
}
