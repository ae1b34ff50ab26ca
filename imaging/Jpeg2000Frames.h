#pragma once

#include "imaging/Jpeg2000Codestream.h"

#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <string>
#include <vector>

// The frames of encapsulated JPEG 2000 pixel data (classic or High-Throughput), as the dataset
// declares them and as the fragments hold them. Failures are conditions whose text says why.

// The pixel layout the dataset declares, which every frame's codestream must match.
struct PixelLayout {
    Jpeg2000Frame frame;
    Uint32 frames = 1;
    OFString photometric;
};

OFCondition Jpeg2000Failure(const std::string& text);

// Reads Rows, Columns, Samples per Pixel, Bits Allocated, Number of Frames and the colour model;
// refuses a layout that cannot be decoded (other than 1 or 3 samples of 8 or 16 bits, or a frame
// of more decoded bytes than one element can hold).
OFCondition ReadLayout(DcmItem& dataset, PixelLayout& layout);

// The colour model of the decoded samples: OpenJPEG undoes the codestream's colour transform, so
// YBR_ICT and YBR_RCT images come out as RGB.
OFString DecompressedColourModel(const OFString& photometric);

// The first fragment of each frame, and one past the last fragment: frame f spans fragments
// bounds[f] to bounds[f + 1]. A single frame spans them all; of several frames, each begins
// in a fragment that begins with a codestream.
// items are the pixel data's items, the offset table first (PixelItems).
OFCondition FrameBounds(const std::vector<DcmPixelItem*>& items, Uint32 frames,
                        std::vector<Uint32>& bounds);

// Decodes frame frameNo, its fragments' bytes as the file holds them joined where it has
// several, into out (whose bytes hold
// layout.frame.bytes() bytes, unless it takes the component), with the header checks of
// DecodeJpeg2000.
OFCondition DecodeFrameInto(const std::vector<DcmPixelItem*>& items, const PixelLayout& layout,
                            const std::vector<Uint32>& bounds, Uint32 frameNo,
                            const Jpeg2000Output& out);

// Decodes frame frameNo alone into out: into its bytes, laid out as the dataset's Planar
// Configuration says, or, for a frame of one sample per pixel, into its component.
// colourModel receives the decoded samples' colour model, nextFragment the index of the
// fragment after the frame.
OFCondition DecodeOneFrame(DcmItem& dataset, DcmPixelSequence& sequence, Uint32 frameNo,
                           const Jpeg2000Output& out, OFString& colourModel, Uint32& nextFragment);
