#pragma once

#include "imaging/Jpeg2000Codestream.h"

#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>

#include <string>
#include <string_view>

// High-Throughput JPEG 2000 (HTJ2K) pixel data. The toolkit does not know its three transfer
// syntaxes; it reads such a file's structure all the same, with the pixel data as a sequence of
// fragments, and these functions decode one frame from those fragments.

// The name of an HTJ2K transfer syntax UID, or null when uid is none of the three.
const char* HighThroughputSyntaxName(std::string_view uid);

// The transfer syntax UID the file's meta header declares, or an empty text.
std::string DeclaredTransferSyntax(DcmFileFormat& file);

// The transfer syntax the file declares, by name where it is known, otherwise its UID; for a file
// without meta header, the syntax the toolkit read it in.
std::string DeclaredTransferSyntaxName(DcmFileFormat& file);

// True when the file declares one of the HTJ2K syntaxes.
bool IsHighThroughputJpeg2000(DcmFileFormat& file);

// Decodes frame (0-based) of the dataset's HTJ2K pixel data into out: into its bytes, the frame's
// samples of Bits Allocated bits (8 or 16) in the host's byte order, laid out as the dataset's
// Planar Configuration says, or, for a frame of one sample per pixel, into its component. The
// frame's codestream is checked as DecodeJpeg2000 checks it (its header against Rows, Columns,
// Samples per Pixel and Bits Allocated before any tile is decoded, a codestream cut short or
// damaged refused), and the failure's text says why. colourModel receives the decoded samples'
// colour model.
OFCondition DecodeHighThroughputFrame(DcmDataset& dataset, DcmPixelData& pixelData, Uint32 frame,
                                      const Jpeg2000Output& out, OFString& colourModel);
