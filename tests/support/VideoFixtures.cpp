#include "tests/support/VideoFixtures.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}

#include <algorithm>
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

// Frame index of spec into picture (YUV 4:2:0): gray values as luma, colour through BT.601;
// chroma from each 2 x 2 block's top left pixel.
void Fill(const ImageSpec& spec, int index, AVFrame& picture) {
    const size_t frameSamples = size_t(spec.rows) * spec.columns * spec.samplesPerPixel;
    const int32_t* values = spec.values.data() + index * frameSamples;
    for (int row = 0; row < spec.rows; ++row)
        for (int column = 0; column < spec.columns; ++column) {
            const int32_t* pixel = values + (row * spec.columns + column) * spec.samplesPerPixel;
            uint8_t y = uint8_t(pixel[0]), cb = 128, cr = 128;
            if (spec.samplesPerPixel == 3)
                ToYcbcr(pixel[0], pixel[1], pixel[2], y, cb, cr);
            picture.data[0][row * picture.linesize[0] + column] = y;
            if (row % 2 == 0 && column % 2 == 0) {
                picture.data[1][row / 2 * picture.linesize[1] + column / 2] = cb;
                picture.data[2][row / 2 * picture.linesize[2] + column / 2] = cr;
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

EncodedVideo EncodeVideo(const std::string& encoder, const ImageSpec& spec) {
    av_log_set_level(AV_LOG_QUIET);
    const AVCodec* codec = avcodec_find_encoder_by_name(encoder.c_str());
    if (!codec)
        throw std::runtime_error("no encoder " + encoder);
    Owned<AVCodecContext> context(avcodec_alloc_context3(codec));
    context->width = spec.columns;
    context->height = spec.rows;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->time_base = {1, 25};
    context->framerate = {25, 1};
    context->gop_size = 4;
    context->max_b_frames = 2;
    context->bit_rate = 4'000'000;
    av_opt_set(context->priv_data, "preset", "medium", 0);
    av_opt_set(context->priv_data, "crf", "10", 0);
    av_opt_set(context->priv_data, "x265-params", "log-level=none", 0);
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        throw std::runtime_error("cannot open encoder " + encoder);
    EncodedVideo video;
    Owned<AVFrame> picture(av_frame_alloc());
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = spec.columns;
    picture->height = spec.rows;
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        throw std::runtime_error("no picture buffer");
    for (int index = 0; index < spec.frames; ++index) {
        av_frame_make_writable(picture.get());
        Fill(spec, index, *picture);
        picture->pts = index;
        if (avcodec_send_frame(context.get(), picture.get()) < 0)
            throw std::runtime_error("cannot encode a frame with " + encoder);
        Receive(*context, video);
    }
    avcodec_send_frame(context.get(), nullptr);
    Receive(*context, video);
    return video;
}

std::vector<Bytes> DecodeLuma(const std::string& encoder, const EncodedVideo& video) {
    const AVCodec* codec = avcodec_find_decoder(avcodec_find_encoder_by_name(encoder.c_str())->id);
    Owned<AVCodecContext> context(avcodec_alloc_context3(codec));
    if (avcodec_open2(context.get(), codec, nullptr) < 0)
        throw std::runtime_error("cannot open decoder for " + encoder);
    std::vector<Bytes> planes;
    Owned<AVFrame> picture(av_frame_alloc());
    const auto receive = [&] {
        while (avcodec_receive_frame(context.get(), picture.get()) == 0) {
            Bytes plane;
            for (int row = 0; row < picture->height; ++row) {
                const uint8_t* line = picture->data[0] + row * picture->linesize[0];
                plane.insert(plane.end(), line, line + picture->width);
            }
            planes.push_back(std::move(plane));
        }
    };
    for (const Bytes& bytes : video.packets) {
        Owned<AVPacket> packet(av_packet_alloc());
        av_new_packet(packet.get(), int(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), packet->data);
        avcodec_send_packet(context.get(), packet.get());
        receive();
    }
    avcodec_send_packet(context.get(), nullptr);
    receive();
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
