#pragma once

#include "tests/support/DicomFixtures.h"

#include <cstdint>
#include <filesystem>
#include <vector>

namespace fixtures {

using Codestream = std::vector<uint8_t>;

// A monochrome image of the given size and sample format whose values ramp over the stored range
// in steps of 7919, so that neighbouring samples differ in many bits.
ImageSpec RampImage(int rows, int columns, int bitsAllocated, int bitsStored,
                    int pixelRepresentation, int frames);

// The codestream of one frame of spec, made by OpenJPEG's encoder: a raw codestream, or one
// wrapped in a JP2 file. Lossless (reversible wavelet, colour through the reversible
// transform), or irreversible at the highest quality (colour through the irreversible one).
Codestream EncodeJpeg2000(const ImageSpec& spec, int frame, bool jp2 = false,
                          bool irreversible = false);

// The codestreams of every frame of spec.
std::vector<Codestream> EncodeJpeg2000Frames(const ImageSpec& spec, bool jp2 = false,
                                             bool irreversible = false);

// Writes spec's attributes to path in a JPEG 2000 syntax with the given codestreams, one a frame,
// as pixel data: each codestream split into fragmentsPerFrame fragments, the offset table empty.
void WriteJpeg2000File(const ImageSpec& spec, const std::filesystem::path& path,
                       const std::vector<Codestream>& codestreams, int fragmentsPerFrame = 1,
                       E_TransferSyntax xfer = EXS_JPEG2000LosslessOnly);

} // namespace fixtures
