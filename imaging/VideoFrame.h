#pragma once

#include "imaging/FragmentFrames.h"

#include <dcmtk/dcmdata/dcitem.h>

#include <functional>
#include <span>
#include <string_view>
#include <vector>

// Video (MPEG-2, H.264/AVC, HEVC/H.265): the fragments together hold one elementary stream for
// all frames, decoded by libavcodec. Frame (0-based, in presentation order) is the frame-th
// picture the decoder gives out. Decoding begins at the last decoding start of the stream's index
// at or before the frame and stops once the frame is out or the stream ends; the last decoder is
// kept with the file's identity, so that stepping forward through the same file reads no stream
// again and costs one picture a step, and any other frame at most its group of pictures. The
// picture's size and depth are checked against the dataset's Rows, Columns, Bits Allocated and
// Bits Stored (8 bits in samples of 8; deeper pictures, as HEVC Main 10's, in samples of 16)
// before it is copied: out receives its luma plane for one sample per pixel (colourModel
// "MONOCHROME2") or its interleaved red, green and blue for three (colourModel "RGB").

// Where a fresh decoder can begin in a stream and give out the same pictures, from there on, as
// one that began at its beginning: closed groups of pictures that carry their parameter sets.
// The stream's beginning is always the first start. A packet's index in the stream is also the
// presentation index of the first picture its group gives out, since no picture of a closed group
// is shown before an earlier group's.
struct VideoStreamIndex {
    struct Start {
        Uint32 packet = 0; // the packet's place in the stream, counted from 0
        size_t offset = 0; // its first byte in the stream
    };
    std::vector<Start> starts; // by packet, the first at 0
};
// The index of a stream (its bytes followed by libavcodec's input padding), from one pass of the
// codec's parser, which splits the stream into packets without decoding them.
VideoStreamIndex IndexVideoStream(FragmentSyntax syntax, std::span<const Uint8> padded);

// The stream's syntax, the frame wanted and the file's identity (empty when unknown).
struct VideoFrameToRead {
    FragmentSyntax syntax;
    Uint32 frame = 0;
    std::string_view fileIdentity;
};
// readStream gives the stream's fragments; it is called only when the kept decoder's stream is
// not known to be the file's (same syntax and file identity).
OFCondition DecodeVideoFrame(DcmItem& dataset, const VideoFrameToRead& which,
                             const std::function<OFCondition(FrameBytes&)>& readStream,
                             std::span<Uint8> out, OFString& colourModel);
