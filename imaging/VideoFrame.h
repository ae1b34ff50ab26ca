#pragma once

#include "imaging/FragmentFrames.h"

#include <dcmtk/dcmdata/dcitem.h>

#include <span>

// Video (MPEG-2, H.264/AVC, HEVC/H.265): the fragments together hold one elementary stream for
// all frames, decoded by libavcodec. Frame (0-based, in presentation order) is the frame-th
// picture the decoder gives out; decoding stops once it is out or the stream ends, and the last
// decoder is kept so that a later frame of the same stream goes on from it. The picture's
// size and sample bits are checked against the dataset's Rows, Columns and Bits Allocated (8)
// before it is copied: out receives its luma plane for one sample per pixel (colourModel
// "MONOCHROME2") or its interleaved red, green and blue for three (colourModel "RGB").
OFCondition DecodeVideoFrame(DcmItem& dataset, FragmentSyntax syntax, const FrameBytes& fragments,
                             Uint32 frame, std::span<Uint8> out, OFString& colourModel);
