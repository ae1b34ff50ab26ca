#pragma once

#include "imaging/ColourImage.h"
#include "tests/support/DicomFixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <ostream>
#include <vector>

class DcmDataset;

namespace fixtures {

// A colour at 8 bits per channel.
struct Rgb {
    int red = 0;
    int green = 0;
    int blue = 0;
    bool operator==(const Rgb&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Rgb& c) {
    return out << '(' << c.red << ", " << c.green << ", " << c.blue << ')';
}

// The defining equations of the YBR interpretations, from RGB to Y, Cb, Cr at `bits` bits per
// sample, rounded: full range (YBR_FULL, YBR_FULL_422, YBR_ICT) and partial range (YBR_PARTIAL_*).
std::array<int32_t, 3> YbrFullFromRgb(const Rgb& colour, int bits = 8);
std::array<int32_t, 3> YbrPartialFromRgb(const Rgb& colour, int bits = 8);

// The RGB each pixel of the first frame of spec stands for, computed from the stored values by
// the definition of its interpretation, without the toolkit: RGB as stored; YBR_FULL,
// YBR_FULL_422 (two pixels sharing Cb and Cr) and YBR_PARTIAL_420 by solving their defining
// equations; PALETTE COLOR by looking each index up in the plain palette tables among spec's
// words (first mapped index and length from the descriptors; 8-bit entries one a word or two a
// word). Values wider than 8 bits keep their top 8 bits.
std::vector<Rgb> ReferenceRgb(const ImageSpec& spec);

// The stored values of the first frame of a dataset whose pixel data are uncompressed, with
// the attributes ReferenceRgb needs (palette descriptors and plain tables as words).
ImageSpec StoredFirstFrame(DcmDataset& dataset);

// ReferenceRgb of the first frame of the file at path once the toolkit's decoders (not its
// colour module) decoded its pixel data; empty when the file cannot be read or decoded.
std::vector<Rgb> DecodedReferenceRgb(const std::filesystem::path& path);

// The pixels of a colour image.
std::vector<Rgb> Pixels(const Zentrel::CColourImage& image);

// Every channel of every pixel within tolerance; names the first pixel that is not.
::testing::AssertionResult NearRgb(const std::vector<Rgb>& actual, const std::vector<Rgb>& expected,
                                   int tolerance);

} // namespace fixtures
