#include "imaging/CodecModules.h"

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
#include <string>
#include <string_view>
#include <vector>

namespace {

OFCondition Failure(const char* text) {
    return makeOFCondition(OFM_dcmdata, 0xE6, OF_error, text);
}

struct Layout {
    Uint16 rows = 0, columns = 0, samples = 0, bitsAllocated = 0, bitsStored = 0;

    size_t SampleBytes() const { return bitsAllocated / 8; }
};

// Pictures of 8 bits in samples of 8; of more (HEVC's Main 10 profile: 10) in samples of 16.
bool ReadLayout(DcmItem& dataset, Layout& layout) {
    const bool read = dataset.findAndGetUint16(DCM_Rows, layout.rows).good() &&
                      dataset.findAndGetUint16(DCM_Columns, layout.columns).good() &&
                      dataset.findAndGetUint16(DCM_SamplesPerPixel, layout.samples).good() &&
                      dataset.findAndGetUint16(DCM_BitsAllocated, layout.bitsAllocated).good();
    if (dataset.findAndGetUint16(DCM_BitsStored, layout.bitsStored).bad())
        layout.bitsStored = layout.bitsAllocated;
    return read && (layout.samples == 1 || layout.samples == 3) &&
           (layout.bitsAllocated == 8 || layout.bitsAllocated == 16) &&
           layout.bitsStored <= layout.bitsAllocated;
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

// The NAL unit types (H.264, HEVC) or start codes (MPEG-2) of one packet, and the byte after each
// start code's type byte, for the MPEG-2 group header's flags.
struct StartCode {
    Uint8 type;
    Uint8 next[4];
};
std::vector<StartCode> StartCodes(std::span<const Uint8> packet) {
    std::vector<StartCode> codes;
    for (size_t at = 0; at + 3 < packet.size(); ++at)
        if (packet[at] == 0 && packet[at + 1] == 0 && packet[at + 2] == 1) {
            StartCode code{packet[at + 3], {}};
            for (size_t i = 0; i < 4 && at + 4 + i < packet.size(); ++i)
                code.next[i] = packet[at + 4 + i];
            codes.push_back(code);
            at += 3;
        }
    return codes;
}

// Whether a fresh decoder can start at this packet and give out, from it on, exactly the
// pictures a decoder that started at the stream's beginning gives from it on: the packet opens a
// closed group of pictures (H.264 and HEVC: an IDR picture, which no later picture reaches
// past; MPEG-2: a group header flagged closed) and carries the parameter sets or sequence header
// that decoding needs. Open groups (HEVC's CRA, an MPEG-2 group without the flag) are not
// starts: their leading pictures would be lost.
bool IsDecodingStart(AVCodecID codec, std::span<const Uint8> packet) {
    bool has[64] = {};
    bool closedGroup = false;
    for (const StartCode& code : StartCodes(packet)) {
        switch (codec) {
        case AV_CODEC_ID_H264:
            has[code.type & 0x1F] = true;
            break;
        case AV_CODEC_ID_HEVC:
            has[(code.type >> 1) & 0x3F] = true;
            break;
        default: // MPEG-2: B3 sequence header, B8 group header (closed_gop: bit 25)
            has[0] = has[0] || code.type == 0xB3;
            closedGroup = closedGroup || (code.type == 0xB8 && (code.next[3] & 0x40));
        }
    }
    switch (codec) {
    case AV_CODEC_ID_H264: // IDR slice, SPS, PPS
        return has[5] && has[7] && has[8];
    case AV_CODEC_ID_HEVC: // IDR_W_RADL or IDR_N_LP, VPS, SPS, PPS
        return (has[19] || has[20]) && has[32] && has[33] && has[34];
    default:
        return has[0] && closedGroup;
    }
}

} // namespace

namespace video_module {

VideoStreamIndex IndexVideoStream(FragmentSyntax syntax, std::span<const Uint8> padded) {
    const AVCodecID codecId = CodecOf(syntax);
    VideoStreamIndex index;
    index.starts.push_back({0, 0});
    const AVCodec* codec = avcodec_find_decoder(codecId);
    const Owned<AVCodecContext> context(codec ? avcodec_alloc_context3(codec) : nullptr);
    const Owned<AVCodecParserContext> parser(av_parser_init(codecId));
    if (!context || !parser || padded.size() < AV_INPUT_BUFFER_PADDING_SIZE)
        return index;
    const size_t length = padded.size() - AV_INPUT_BUFFER_PADDING_SIZE;
    size_t offset = 0, packetStart = 0;
    Uint32 packets = 0;
    for (;;) {
        Uint8* data = nullptr;
        int size = 0;
        const size_t left = length - offset;
        const int used = av_parser_parse2(
            parser.get(), context.get(), &data, &size, padded.data() + offset,
            int(std::min<size_t>(left, 1 << 20)), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0 || (used == 0 && left > 0 && size == 0))
            return {{{0, 0}}};
        offset += size_t(used);
        if (size == 0) {
            if (left == 0)
                return index;
            continue;
        }
        // The parser gives the stream back in pieces; a packet that is not the stream's next
        // bytes (a parser that mends or drops) leaves only the beginning as a start.
        const std::span<const Uint8> packet(data, size_t(size));
        if (packetStart + packet.size() > length ||
            !std::equal(packet.begin(), packet.end(), padded.begin() + ptrdiff_t(packetStart)))
            return {{{0, 0}}};
        if (packets > 0 && IsDecodingStart(codecId, packet))
            index.starts.push_back({packets, packetStart});
        packetStart += packet.size();
        ++packets;
    }
}

} // namespace video_module

namespace {

// Whether the picture's samples are the dataset's: luma and chroma planes in the host's order,
// 8 bits in samples of 8, or as many bits as Bits Stored in samples of 16.
bool DepthMatches(const AVFrame& picture, const Layout& layout) {
    const AVPixFmtDescriptor* format =
        av_pix_fmt_desc_get(static_cast<AVPixelFormat>(picture.format));
    if (!format || (format->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_BE)))
        return false;
    const int depth = format->comp[0].depth;
    return layout.bitsAllocated == 8 ? depth == 8 : depth > 8 && depth == layout.bitsStored;
}

// The luma plane row by row into out.
void CopyLuma(const AVFrame& picture, const Layout& layout, std::span<Uint8> out) {
    const size_t rowBytes = size_t(picture.width) * layout.SampleBytes();
    for (int row = 0; row < picture.height; ++row)
        std::copy_n(picture.data[0] + ptrdiff_t(row) * picture.linesize[0], rowBytes,
                    out.data() + row * rowBytes);
}

// The picture converted to interleaved RGB in out, by the colour matrix and range it declares
// (BT.601 where it declares none): 8 bits a channel, or, for deeper pictures, 16-bit channels
// brought down to Bits Stored.
OFCondition ConvertToRgb(const AVFrame& picture, const Layout& layout, std::span<Uint8> out) {
    const bool deep = layout.bitsAllocated == 16;
    const Owned<SwsContext> scaler(sws_getContext(
        picture.width, picture.height, static_cast<AVPixelFormat>(picture.format), picture.width,
        picture.height, deep ? AV_PIX_FMT_RGB48 : AV_PIX_FMT_RGB24,
        SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!scaler)
        return Failure("Video frame's pixel format cannot be converted to RGB");
    const int space =
        picture.colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(picture.colorspace);
    const int* matrix = sws_getCoefficients(space);
    sws_setColorspaceDetails(scaler.get(), matrix, picture.color_range == AVCOL_RANGE_JPEG, matrix,
                             1, 0, 1 << 16, 1 << 16);
    uint8_t* planes[4] = {out.data(), nullptr, nullptr, nullptr};
    const int strides[4] = {picture.width * 3 * int(layout.SampleBytes()), 0, 0, 0};
    if (sws_scale(scaler.get(), picture.data, picture.linesize, 0, picture.height, planes,
                  strides) != picture.height)
        return Failure("Video frame's pixel format cannot be converted to RGB");
    if (deep) {
        Uint16* channels = reinterpret_cast<Uint16*>(out.data());
        const int shift = 16 - layout.bitsStored;
        for (size_t i = 0; i < out.size() / 2; ++i)
            channels[i] = Uint16(channels[i] >> shift);
    }
    return EC_Normal;
}

// Checks the decoded picture against the dataset and copies it into out.
OFCondition TakePicture(const AVFrame& picture, const Layout& layout, std::span<Uint8> out,
                        OFString& colourModel) {
    if (picture.width != layout.columns || picture.height != layout.rows)
        return Failure("Video frame's size differs from the dataset's Rows and Columns");
    if (!DepthMatches(picture, layout))
        return Failure("Video frame's sample depth differs from the dataset's Bits Stored");
    if (out.size() != size_t(layout.rows) * layout.columns * layout.samples * layout.SampleBytes())
        return Failure("Video frame does not fit its frame");
    if (layout.samples == 1) {
        CopyLuma(picture, layout, out);
        colourModel = "MONOCHROME2";
        return EC_Normal;
    }
    colourModel = "RGB"; // interleaved, whatever the file stored
    return ConvertToRgb(picture, layout, out);
}

// The decoder's pass over a stream it holds, which gives out the pictures in presentation order,
// begun at the stream's beginning or at a decoding start of its index, and can go on from the
// last picture it gave.
class VideoDecoder {
public:
    VideoDecoder(AVCodecID codecId, std::vector<Uint8> padded, VideoStreamIndex index,
                 std::string_view fileIdentity)
        : m_codecId(codecId), m_fileIdentity(fileIdentity), m_stream(std::move(padded)),
          m_index(std::move(index)), m_length(m_stream.size() - AV_INPUT_BUFFER_PADDING_SIZE),
          m_packet(av_packet_alloc()), m_picture(av_frame_alloc()) {}

    bool Started() const { return m_started; }
    bool Damaged() const { return m_damaged; }
    // Whether this pass has given out any picture.
    bool GaveAny() const { return m_given > m_first; }
    const AVFrame& Picture() const { return *m_picture; }

    // Whether this decoder's stream is known to be the file's without reading it.
    bool HoldsFile(AVCodecID codecId, std::string_view fileIdentity) const {
        return codecId == m_codecId && !fileIdentity.empty() && fileIdentity == m_fileIdentity;
    }
    // Whether it holds these bytes (then it takes the file's identity as its own).
    bool HoldsStream(AVCodecID codecId, const std::vector<Uint8>& stream,
                     std::string_view fileIdentity) {
        if (codecId != m_codecId || stream != m_stream)
            return false;
        m_fileIdentity = fileIdentity;
        return true;
    }

    // Goes on to picture wanted from where this pass is, or from the last decoding start before
    // it when that is nearer or the pass is past it: forward steps cost the pictures between,
    // any other frame at most its group of pictures.
    bool Seek(Uint32 wanted) {
        const auto start = std::prev(std::upper_bound(
            m_index.starts.begin(), m_index.starts.end(), wanted,
            [](Uint32 frame, const VideoStreamIndex::Start& s) { return frame < s.packet; }));
        const bool canGoOn =
            m_started && !m_damaged && uint64_t{wanted} + 1 >= m_given && m_given >= start->packet;
        if (!canGoOn)
            Restart(*start);
        return m_started && Advance(wanted);
    }

private:
    // A fresh decoder and parser from the start's packet on; the pictures it gives out are the
    // stream's from the start's on.
    void Restart(const VideoStreamIndex::Start& start) {
        const AVCodec* codec = avcodec_find_decoder(m_codecId);
        m_context.reset(avcodec_alloc_context3(codec));
        m_parser.reset(av_parser_init(m_codecId));
        if (m_context) {
            m_context->thread_count = 0; // as many slice threads as the machine has
            m_context->thread_type = FF_THREAD_SLICE;
        }
        m_started = m_context && m_parser && m_packet && m_picture &&
                    avcodec_open2(m_context.get(), codec, nullptr) == 0;
        m_offset = start.offset;
        m_first = m_given = start.packet;
        m_holding = m_damaged = m_parsed = m_drained = false;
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
    std::string m_fileIdentity;
    std::vector<Uint8> m_stream;
    VideoStreamIndex m_index;
    size_t m_length = 0;
    size_t m_offset = 0;
    Owned<AVCodecContext> m_context;
    Owned<AVCodecParserContext> m_parser;
    Owned<AVPacket> m_packet;
    Owned<AVFrame> m_picture;
    Uint32 m_wanted = 0;
    Uint32 m_first = 0; // the picture this pass began with
    Uint32 m_given = 0; // the pictures given out, counted from the stream's beginning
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

namespace video_module {

OFCondition DecodeVideoFrame(DcmItem& dataset, const VideoFrameToRead& which,
                             const std::function<OFCondition(FrameBytes&)>& readStream,
                             std::span<Uint8> out, OFString& colourModel) {
    // The decoders' own messages would go to the terminal; the condition says what went wrong.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    Layout layout;
    if (!ReadLayout(dataset, layout))
        return Failure("Video dataset declares a pixel layout that cannot be decoded");
    const AVCodecID codec = CodecOf(which.syntax);
    const std::lock_guard lock(LastDecoderMutex());
    std::unique_ptr<VideoDecoder>& decoder = LastDecoder();
    if (!decoder || !decoder->HoldsFile(codec, which.fileIdentity)) {
        FrameBytes fragments;
        if (const OFCondition found = readStream(fragments); found.bad())
            return found;
        std::vector<Uint8> stream = PaddedStream(fragments);
        if (!decoder || !decoder->HoldsStream(codec, stream, which.fileIdentity)) {
            VideoStreamIndex index = video_module::IndexVideoStream(which.syntax, stream);
            decoder.reset(); // its stream's memory first
            decoder = std::make_unique<VideoDecoder>(codec, std::move(stream), std::move(index),
                                                     which.fileIdentity);
        }
    }
    if (decoder->Seek(which.frame))
        return TakePicture(decoder->Picture(), layout, out, colourModel);
    if (!decoder->Started())
        return Failure("Video decoder did not start");
    // A stream that gives out no picture at all is not one the decoder can read.
    if (decoder->Damaged() || !decoder->GaveAny())
        return Failure("Video stream damaged: the frame cannot be decoded");
    return Failure("Video stream ends before the frame");
}

} // namespace video_module

TAVIMO_MODULE_ENTRY const VideoModule* tavimo_video_module() {
    static const VideoModule table{&video_module::IndexVideoStream,
                                   &video_module::DecodeVideoFrame};
    return &table;
}
