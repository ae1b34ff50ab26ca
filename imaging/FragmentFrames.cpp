/*
 * Finds which fragments of encapsulated pixel data hold a frame and turns them into the frame's
 * bytes. The declared transfer syntax picks a FragmentSyntax, and ReadFragmentFrame branches on
 * it: video goes to its decoder with a callback that gathers the stream on demand, while the other
 * syntaxes first collect the frame's fragments through ReadFrameFragments and then inflate, decode
 * or copy them. Fragments travel as spans, which own nothing, so the pixel data must stay in place
 * while they are used. Errors come back as conditions with a text for the reason.
 */
#include "imaging/FragmentFrames.h"

#include "imaging/HighThroughputJpeg2000.h"
#include "imaging/JpegXlFrame.h"
#include "imaging/PixelFragments.h"
#include "imaging/VideoFrame.h"

#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Named {
    std::string_view uid;
    const char* name;
    FragmentSyntax syntax;
};

constexpr Named kSyntaxes[] = {
    {"1.2.840.10008.1.2.8.1", "Deflated Image Frame Compression", FragmentSyntax::DeflatedFrames},
    {"1.2.840.10008.1.2.1.98", "Encapsulated Uncompressed Explicit VR Little Endian",
     FragmentSyntax::EncapsulatedUncompressed},
    {"1.2.840.10008.1.2.4.110", "JPEG XL Lossless", FragmentSyntax::JpegXl},
    {"1.2.840.10008.1.2.4.111", "JPEG XL JPEG Recompression", FragmentSyntax::JpegXl},
    {"1.2.840.10008.1.2.4.112", "JPEG XL", FragmentSyntax::JpegXl},
    {"1.2.840.10008.1.2.4.100", "MPEG2 Main Profile / Main Level", FragmentSyntax::Mpeg2Video},
    {"1.2.840.10008.1.2.4.101", "MPEG2 Main Profile / High Level", FragmentSyntax::Mpeg2Video},
    {"1.2.840.10008.1.2.4.102", "MPEG-4 AVC/H.264 High Profile / Level 4.1",
     FragmentSyntax::AvcVideo},
    {"1.2.840.10008.1.2.4.103", "MPEG-4 AVC/H.264 BD-compatible High Profile / Level 4.1",
     FragmentSyntax::AvcVideo},
    {"1.2.840.10008.1.2.4.104", "MPEG-4 AVC/H.264 High Profile / Level 4.2 For 2D Video",
     FragmentSyntax::AvcVideo},
    {"1.2.840.10008.1.2.4.105", "MPEG-4 AVC/H.264 High Profile / Level 4.2 For 3D Video",
     FragmentSyntax::AvcVideo},
    {"1.2.840.10008.1.2.4.106", "MPEG-4 AVC/H.264 Stereo High Profile / Level 4.2",
     FragmentSyntax::AvcVideo},
    {"1.2.840.10008.1.2.4.107", "HEVC/H.265 Main Profile / Level 5.1", FragmentSyntax::HevcVideo},
    {"1.2.840.10008.1.2.4.108", "HEVC/H.265 Main 10 Profile / Level 5.1",
     FragmentSyntax::HevcVideo},
};

// Tells the syntaxes whose fragments form one stream of all frames from those where each frame has
// its own fragments.
bool IsVideo(FragmentSyntax syntax) {
    return syntax == FragmentSyntax::Mpeg2Video || syntax == FragmentSyntax::AvcVideo ||
           syntax == FragmentSyntax::HevcVideo;
}

OFCondition Failure(const char* text) {
    return makeOFCondition(OFM_dcmdata, 0xE4, OF_error, text);
}

// The basic offset table's entries: where each frame's first fragment begins, counted from the
// first fragment's item header.
std::vector<uint64_t> OffsetTable(DcmPixelItem& table) {
    const std::span<const Uint8> bytes = FragmentBytes(table);
    // Whole entries only: one to three bytes left over at the end of the table are ignored.
    std::vector<uint64_t> offsets(bytes.size() / 4);
    for (size_t i = 0; i < offsets.size(); ++i) {
        Uint32 entry = 0;
        // Copied rather than read through a cast pointer, since the bytes need not be aligned for
        // a Uint32.
        std::memcpy(&entry, bytes.data() + 4 * i, 4);
        offsets[i] = entry; // both syntaxes are little endian
    }
    return offsets;
}

// The fragments of frame: [first, last) among fragments (the items after the offset table), or
// false where the data does not say which they are.
bool FrameFragments(const std::vector<DcmPixelItem*>& items, Uint32 frame, Uint32 frames,
                    size_t& first, size_t& last) {
    // The first item is the offset table, so items must not be empty; ReadFrameFragments checks
    // that before calling.
    const size_t fragments = items.size() - 1;
    const std::vector<uint64_t> offsets = OffsetTable(*items.front());
    if (offsets.empty()) {
        if (frames == 1) {
            first = 0, last = fragments;
            return fragments > 0;
        }
        // Without a table, several frames can be told apart only if each has exactly one fragment;
        // any other count is refused.
        first = frame, last = frame + 1;
        return fragments == frames;
    }
    if (offsets.size() != frames)
        return false;
    // Both start past the end: first stays there if no fragment begins at the frame's offset,
    // which makes the final test fail, and last stays there for the last frame, which runs to the
    // end.
    first = fragments, last = fragments;
    uint64_t position = 0;
    // Fragments of 100, 50 and 80 bytes begin at 0, 108 and 166, each item header adding 8. With
    // offsets 0 and 166, frame 0 is [0, 2) and frame 1 is [2, 3).
    for (size_t i = 0; i < fragments; ++i) {
        if (position == offsets[frame])
            first = i;
        if (frame + 1 < frames && position == offsets[frame + 1])
            last = i;
        position += 8 + items[i + 1]->getLength();
    }
    return first < last;
}

// Inflates the fragments' joined bytes into out, which must come out exactly full. zlib never
// writes past out: a stream that holds more stops with Z_BUF_ERROR once out is full.
OFCondition Inflate(const FrameBytes& fragments, std::span<Uint8> out) {
    z_stream stream{};
    // Negative window bits tell zlib to expect a raw deflate stream, without a zlib header or
    // checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return Failure("Deflated frame cannot be inflated: zlib did not start");
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    int status = Z_OK;
    // One stream state runs across all fragments, so a frame may be split at any byte. The loop
    // ends at the stream's end or at the first error.
    for (size_t i = 0; i < fragments.size() && status == Z_OK; ++i) {
        const std::span<const Uint8> bytes = fragments[i];
        stream.next_in = const_cast<Bytef*>(bytes.data());
        stream.avail_in = static_cast<uInt>(bytes.size());
        // Inflate is not called with empty input, which would give Z_BUF_ERROR for an empty
        // fragment and be mistaken for a full output.
        while (stream.avail_in > 0 && status == Z_OK)
            status = inflate(&stream, Z_NO_FLUSH);
    }
    const bool full = stream.avail_out == 0;
    inflateEnd(&stream);
    if (status == Z_STREAM_END && full)
        return EC_Normal; // a pad byte after the stream is left unread
    if (status == Z_STREAM_END)
        return Failure("Deflated frame holds fewer bytes than its frame");
    // Z_OK after the last fragment means that the input ran out before the stream's end mark.
    if (status == Z_OK)
        return Failure("Deflated frame damaged: its stream ends early");
    if (status == Z_BUF_ERROR)
        return Failure("Deflated frame holds more bytes than its frame");
    return Failure("Deflated frame damaged: its stream cannot be inflated");
}

// Copies the fragments' joined bytes into out, which they must fill exactly, but for one pad
// byte after an odd number.
OFCondition Copy(const FrameBytes& fragments, std::span<Uint8> out) {
    size_t bytes = 0;
    for (const std::span<const Uint8> fragment : fragments)
        bytes += fragment.size();
    if (bytes < out.size())
        return Failure("Encapsulated frame holds fewer bytes than its frame");
    // For an odd frame of 5 bytes, 5 or 6 are accepted; for an even one of 6, only 6.
    if (bytes > out.size() + (out.size() % 2))
        return Failure("Encapsulated frame holds more bytes than its frame");
    size_t at = 0;
    for (const std::span<const Uint8> fragment : fragments) {
        // The smaller count leaves the pad byte uncopied, so nothing is written past out.
        const size_t count = std::min(fragment.size(), out.size() - at);
        std::copy_n(fragment.data(), count, out.data() + at);
        at += count;
    }
    return at == out.size() ? EC_Normal : Failure("Encapsulated frame cannot be read");
}

} // namespace

FragmentSyntax FragmentSyntaxOf(DcmFileFormat& file) {
    const std::string uid = DeclaredTransferSyntax(file);
    for (const Named& known : kSyntaxes)
        if (uid == known.uid)
            return known.syntax;
    return FragmentSyntax::None;
}

const char* FragmentSyntaxName(std::string_view uid) {
    for (const Named& known : kSyntaxes)
        if (uid == known.uid)
            return known.name;
    return nullptr;
}

OFCondition ReadFrameFragments(DcmDataset& dataset, DcmPixelData& pixelData, Uint32 frame,
                               Uint32 frames, FrameBytes& fragments) {
    DcmPixelSequence* sequence = nullptr;
    if (pixelData.getEncapsulatedRepresentation(dataset.getOriginalXfer(), nullptr, sequence)
            .bad() ||
        !sequence)
        return Failure("Pixel data holds no fragments");
    const std::vector<DcmPixelItem*> items = PixelItems(*sequence);
    size_t first = 0, last = 0;
    // The empty check must come first, because FrameFragments reads the front item and subtracts
    // one from the count.
    if (items.empty() || !FrameFragments(items, frame, frames, first, last))
        return Failure("Pixel data does not say which fragments hold the frame");
    fragments.clear();
    // The range counts fragments from 0 and the items begin with the offset table, hence the shift
    // by one.
    for (size_t i = first; i < last; ++i)
        fragments.push_back(FragmentBytes(*items[i + 1]));
    return EC_Normal;
}

OFCondition ReadFragmentFrame(DcmDataset& dataset, DcmPixelData& pixelData, FragmentSyntax syntax,
                              const FrameToRead& which, std::span<Uint8> out,
                              OFString& colourModel) {
    // A video's one stream of all frames is read as the one frame it would be, and only when
    // the kept decoder does not hold it already.
    if (IsVideo(syntax))
        return DecodeVideoFrame(
            dataset, {syntax, which.frame, which.fileIdentity},
            [&](FrameBytes& stream) {
                // Asking for frame 0 of 1 yields all fragments when the offset table is empty; a
                // table that is present must then have a single entry. The frame really wanted
                // goes to the decoder in the key above.
                return ReadFrameFragments(dataset, pixelData, 0, 1, stream);
            },
            out, colourModel);
    FrameBytes fragments;
    const OFCondition found =
        ReadFrameFragments(dataset, pixelData, which.frame, which.frames, fragments);
    if (found.bad())
        return found;
    switch (syntax) {
    case FragmentSyntax::DeflatedFrames:
        return Inflate(fragments, out);
    case FragmentSyntax::JpegXl:
        return DecodeJpegXlFrame(dataset, fragments, out, colourModel);
    // Meant for EncapsulatedUncompressed, but None would land here too, so callers rule it out
    // first, as DecodeFrame does. Neither Copy nor Inflate sets colourModel, which leaves the
    // file's own colour model in force.
    default:
        return Copy(fragments, out);
    }
}
