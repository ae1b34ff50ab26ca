#pragma once

#include "imaging/FragmentFrames.h"

#include <dcmtk/dcmdata/dcitem.h>

#include <span>

// JPEG XL (lossless, JPEG recompression, lossy): one codestream per frame, decoded by libjxl.
// The codestream's size, channels and bits are checked against the dataset's Rows, Columns,
// Samples per Pixel and Bits Allocated before any pixel is decoded; out receives the frame's
// samples (1 or 3 per pixel, interleaved, 8 bits or 16 in the host's order) and colourModel the
// decoded samples' colour model ("RGB" for colour, whatever the file stored).
OFCondition DecodeJpegXlFrame(DcmItem& dataset, const FrameBytes& fragments, std::span<Uint8> out,
                              OFString& colourModel);
