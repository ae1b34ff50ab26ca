#pragma once

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>

#include <span>

// Deflated Image Frame Compression: each frame's uncompressed bytes, deflated (RFC 1951, no
// header), in the fragments of the pixel data. The toolkit does not know the syntax; it reads
// the dataset as explicit VR little endian with the fragments left as they are.
inline constexpr const char* kDeflatedImageFramesUid = "1.2.840.10008.1.2.8.1";
inline constexpr const char* kDeflatedImageFramesName = "Deflated Image Frame Compression";

bool IsDeflatedImageFrames(DcmFileFormat& file);

// Inflates frame (0-based) of frames into out, which must come out exactly full: a frame that
// inflates to fewer or more bytes, or whose stream is damaged, is refused with a condition that
// says why. The frame is found by the offset table where there is one, else as the frame-th of
// one fragment per frame; a single frame may span all the fragments.
OFCondition InflateFrame(DcmDataset& dataset, DcmPixelData& pixelData, Uint32 frame, Uint32 frames,
                         std::span<Uint8> out);
