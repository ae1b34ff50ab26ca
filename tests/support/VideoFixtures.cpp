#include "tests/support/VideoFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

namespace fixtures {

namespace {

struct Deleter {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
    void operator()(AVFrame* picture) const { av_frame_free(&picture); }
};
template <typename T> using Owned = std::unique_ptr<T, Deleter>;

// BT.601 limited-range YCbCr of 8-bit RGB, rounded.
uint8_t Clamp(double value) {
    return uint8_t(std::clamp(value + 0.5, 0.0, 255.0));
}
void ToYcbcr(int r, int g, int b, uint8_t& y, uint8_t& cb, uint8_t& cr) {
    y = Clamp(16 + (65.481 * r + 128.553 * g + 24.966 * b) / 255);
    cb = Clamp(128 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255);
    cr = Clamp(128 + (112.0 * r - 93.786 * g - 18.214 * b) / 255);
}

// Whether spec's samples are deeper than 8 bits: 10, in YUV 4:2:0 of 10 bits.
bool IsTenBit(const ImageSpec& spec) {
    return spec.bitsStored > 8;
}

// Sets sample (row, column) of plane to value, in bytes or in 16-bit samples.
void Put(AVFrame& picture, int plane, int row, int column, int value, bool deep) {
    uint8_t* line = picture.data[plane] + row * picture.linesize[plane];
    if (deep)
        reinterpret_cast<uint16_t*>(line)[column] = uint16_t(value);
    else
        line[column] = uint8_t(value);
}

// Frame index of spec into picture (YUV 4:2:0): gray values as luma, colour through BT.601 (of
// 10-bit colour, the 8 bits above); chroma from each 2 x 2 block's top left pixel.
void Fill(const ImageSpec& spec, int index, AVFrame& picture) {
    const size_t frameSamples = size_t(spec.rows) * spec.columns * spec.samplesPerPixel;
    const int32_t* values = spec.values.data() + index * frameSamples;
    const bool deep = IsTenBit(spec);
    const int scale = deep ? 4 : 1;
    for (int row = 0; row < spec.rows; ++row)
        for (int column = 0; column < spec.columns; ++column) {
            const int32_t* pixel = values + (row * spec.columns + column) * spec.samplesPerPixel;
            int y = pixel[0], cb = 128 * scale, cr = 128 * scale;
            if (spec.samplesPerPixel == 3) {
                uint8_t y8 = 0, cb8 = 0, cr8 = 0;
                ToYcbcr(pixel[0] / scale, pixel[1] / scale, pixel[2] / scale, y8, cb8, cr8);
                y = y8 * scale, cb = cb8 * scale, cr = cr8 * scale;
            }
            Put(picture, 0, row, column, y, deep);
            if (row % 2 == 0 && column % 2 == 0) {
                Put(picture, 1, row / 2, column / 2, cb, deep);
                Put(picture, 2, row / 2, column / 2, cr, deep);
            }
        }
}

void Receive(AVCodecContext& context, EncodedVideo& video) {
    Owned<AVPacket> packet(av_packet_alloc());
    while (avcodec_receive_packet(&context, packet.get()) == 0) {
        video.packets.emplace_back(packet->data, packet->data + packet->size);
        av_packet_unref(packet.get());
    }
}

} // namespace

Bytes EncodedVideo::Stream() const {
    Bytes stream;
    for (const Bytes& packet : packets)
        stream.insert(stream.end(), packet.begin(), packet.end());
    return stream;
}

bool HasVideoEncoder(const std::string& encoder) {
    return avcodec_find_encoder_by_name(encoder.c_str()) != nullptr;
}

namespace {

struct EncoderSettings {
    int width = 0, height = 0, groupSize = 4;
    bool closedGroups = false;
    const char* preset = "medium";
    const char* quality = "10"; // the constant rate factor: 10 nearly lossless, 23 x264's default
    AVPixelFormat format = AV_PIX_FMT_YUV420P;
};

Owned<AVCodecContext> OpenEncoder(const std::string& encoder, const EncoderSettings& settings) {
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    if (!codec)
        throw std::runtime_error("no encoder " + encoder);
    Owned<AVCodecContext> context(avcodec_alloc_context3(codec));
    context->width = settings.width;
    context->height = settings.height;
    context->pix_fmt = settings.format;
    context->time_base = {1, 25};
    context->framerate = {25, 1};
    context->gop_size = settings.groupSize;
    context->max_b_frames = 2;
    context->bit_rate = 4'000'000;
    av_opt_set(context->priv_data, "preset", settings.preset, 0);
    av_opt_set(context->priv_data, "crf", settings.quality, 0);
    av_opt_set(context->priv_data, "x265-params",
               settings.closedGroups ? "log-level=none:info=0:open-gop=0:scenecut=0"
                                     : "log-level=none:info=0",
               0);
    if (settings.closedGroups) {
        context->flags |= AV_CODEC_FLAG_CLOSED_GOP;
        av_opt_set(context->priv_data, "x264-params", "scenecut=0", 0);
        av_opt_set(context->priv_data, "sc_threshold", "1000000000", 0); // MPEG-2's scene cuts
    }
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        throw std::runtime_error("cannot open encoder " + encoder);
    return context;
}

// Encodes frames pictures, each filled by fill(index, picture), and drains the encoder.
EncodedVideo Encode(const std::string& encoder, const EncoderSettings& settings, int frames,
                    const std::function<void(int, AVFrame&)>& fill) {
    const Owned<AVCodecContext> context = OpenEncoder(encoder, settings);
    EncodedVideo video;
    Owned<AVFrame> picture(av_frame_alloc());
    picture->format = settings.format;
    picture->width = settings.width;
    picture->height = settings.height;
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        throw std::runtime_error("no picture buffer");
    for (int index = 0; index < frames; ++index) {
        av_frame_make_writable(picture.get());
        fill(index, *picture);
        picture->pts = index;
        if (avcodec_send_frame(context.get(), picture.get()) < 0)
            throw std::runtime_error("cannot encode a frame with " + encoder);
        Receive(*context, video);
    }
    avcodec_send_frame(context.get(), nullptr);
    Receive(*context, video);
    return video;
}

} // namespace

EncodedVideo EncodeVideo(const std::string& encoder, const ImageSpec& spec, bool closedGroups) {
    EncoderSettings settings;
    settings.format = IsTenBit(spec) ? AV_PIX_FMT_YUV420P10 : AV_PIX_FMT_YUV420P;
    settings.width = spec.columns;
    settings.height = spec.rows;
    settings.closedGroups = closedGroups;
    return Encode(encoder, settings, spec.frames,
                  [&](int index, AVFrame& picture) { Fill(spec, index, picture); });
}

EncodedVideo EncodeGrayVideo(const std::string& encoder, int width, int height, int frames,
                             int groupSize, const LumaFill& fill) {
    EncoderSettings settings{width, height, groupSize, true, "veryfast", "23"};
    return Encode(encoder, settings, frames, [&](int index, AVFrame& picture) {
        fill(index, picture.data[0], picture.linesize[0]);
        for (int plane = 1; plane < 3; ++plane)
            for (int row = 0; row < (height + 1) / 2; ++row)
                std::fill_n(picture.data[plane] + row * picture.linesize[plane], (width + 1) / 2,
                            uint8_t{128});
    });
}

void DecodePackets(const std::string& encoder, const EncodedVideo& video, size_t first, size_t last,
                   bool threaded, const PictureSink& sink) {
    const AVCodec* codec = avcodec_find_decoder(avcodec_find_encoder_by_name(encoder.c_str())->id);
    Owned<AVCodecContext> context(avcodec_alloc_context3(codec));
    if (threaded) {
        context->thread_count = 0;
        context->thread_type = FF_THREAD_SLICE;
    }
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        throw std::runtime_error("cannot open decoder for " + encoder);
    Owned<AVFrame> picture(av_frame_alloc());
    const auto receive = [&] {
        while (avcodec_receive_frame(context.get(), picture.get()) == 0)
            sink(*picture);
    };
    for (size_t index = first; index < last; ++index) {
        const Bytes& bytes = video.packets.at(index);
        Owned<AVPacket> packet(av_packet_alloc());
        av_new_packet(packet.get(), int(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), packet->data);
        avcodec_send_packet(context.get(), packet.get());
        receive();
    }
    avcodec_send_packet(context.get(), nullptr);
    receive();
}

std::vector<std::vector<int>> DecodeLuma(const std::string& encoder, const EncodedVideo& video) {
    std::vector<std::vector<int>> planes;
    DecodePackets(encoder, video, 0, video.packets.size(), false, [&](const AVFrame& picture) {
        const bool deep = av_pix_fmt_desc_get(AVPixelFormat(picture.format))->comp[0].depth > 8;
        std::vector<int> plane;
        for (int row = 0; row < picture.height; ++row) {
            const uint8_t* line = picture.data[0] + row * picture.linesize[0];
            for (int column = 0; column < picture.width; ++column)
                plane.push_back(deep ? reinterpret_cast<const uint16_t*>(line)[column]
                                     : line[column]);
        }
        planes.push_back(std::move(plane));
    });
    return planes;
}

void WriteVideo(const ImageSpec& spec, const Bytes& stream, const std::filesystem::path& path,
                const char* syntax, size_t fragmentBytes) {
    ImageSpec header = spec;
    header.values.clear(); // the stream is the pixel data
    auto file = MakeFile(header);
    std::vector<Bytes> fragments;
    for (size_t at = 0; at < stream.size(); at += fragmentBytes)
        fragments.emplace_back(stream.begin() + at,
                               stream.begin() + std::min(stream.size(), at + fragmentBytes));
    WriteFragments(*file, fragments, path, syntax);
}

} // namespace fixtures
