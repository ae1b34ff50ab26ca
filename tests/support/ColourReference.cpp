#include "tests/support/ColourReference.h"

#include "imaging/DecoderRegistration.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace fixtures {
namespace {

using Matrix = std::array<std::array<double, 3>, 3>;

// Y, Cb, Cr from R, G, B at 8 bits: rows of coefficients, then the offsets.
const Matrix kFull = {
    {{0.2990, 0.5870, 0.1140}, {-0.1687, -0.3313, 0.5000}, {0.5000, -0.4187, -0.0813}}};
const std::array<double, 3> kFullOffsets = {0, 128, 128};
const Matrix kPartial = {
    {{0.2568, 0.5041, 0.0979}, {-0.1482, -0.2910, 0.4392}, {0.4392, -0.3678, -0.0714}}};
const std::array<double, 3> kPartialOffsets = {16, 128, 128};

Matrix Inverse(const Matrix& m) {
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    Matrix inverse{};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Cofactor of (c, r), divided by the determinant.
            const int r1 = (c + 1) % 3, r2 = (c + 2) % 3, c1 = (r + 1) % 3, c2 = (r + 2) % 3;
            inverse[r][c] = (m[r1][c1] * m[r2][c2] - m[r1][c2] * m[r2][c1]) / det;
        }
    return inverse;
}

double Scale(int bits) {
    return std::ldexp(1.0, bits - 8);
}

std::array<int32_t, 3> Forward(const Matrix& m, const std::array<double, 3>& offsets, const Rgb& c,
                               int bits) {
    const double max = std::ldexp(1.0, bits) - 1;
    const double rgb[3] = {c.red * Scale(bits), c.green * Scale(bits), c.blue * Scale(bits)};
    std::array<int32_t, 3> out{};
    for (int r = 0; r < 3; ++r) {
        const double v =
            m[r][0] * rgb[0] + m[r][1] * rgb[1] + m[r][2] * rgb[2] + offsets[r] * Scale(bits);
        out[r] = static_cast<int32_t>(std::clamp(std::round(v), 0.0, max));
    }
    return out;
}

// The 8-bit channel of a value of `bits` bits: its top 8 bits.
int Top8(double value, int bits) {
    const double max = std::ldexp(1.0, bits) - 1;
    return static_cast<int>(std::floor(std::clamp(std::round(value), 0.0, max) / Scale(bits)));
}

Rgb Backward(const Matrix& m, const std::array<double, 3>& offsets, const int32_t ycc[3],
             int bits) {
    const Matrix inverse = Inverse(m);
    double v[3];
    for (int i = 0; i < 3; ++i)
        v[i] = ycc[i] - offsets[i] * Scale(bits);
    int out[3];
    for (int r = 0; r < 3; ++r)
        out[r] = Top8(inverse[r][0] * v[0] + inverse[r][1] * v[1] + inverse[r][2] * v[2], bits);
    return {out[0], out[1], out[2]};
}

const std::vector<Uint16>* Words(const ImageSpec& spec, const DcmTagKey& tag) {
    for (const auto& [key, values] : spec.words)
        if (key == tag)
            return &values;
    return nullptr;
}

// One palette table: the entry of each index, at 8 bits.
struct Table {
    Table(const ImageSpec& spec, const DcmTagKey& descriptorTag, const DcmTagKey& dataTag) {
        const std::vector<Uint16>* descriptor = Words(spec, descriptorTag);
        const std::vector<Uint16>* data = Words(spec, dataTag);
        if (!descriptor || descriptor->size() != 3 || !data)
            throw std::runtime_error("palette table missing");
        const size_t entries = (*descriptor)[0] == 0 ? 65536 : (*descriptor)[0];
        first = static_cast<int16_t>((*descriptor)[1]); // signed where the indices are
        firstUnsigned = (*descriptor)[1];
        const int bits = (*descriptor)[2];
        const bool packed = bits == 8 && data->size() == (entries + 1) / 2;
        for (size_t i = 0; i < entries; ++i) {
            const Uint16 word = (*data)[packed ? i / 2 : i];
            const int value = packed ? (i % 2 ? word >> 8 : word & 0xFF) : word;
            values.push_back(bits > 8 ? Top8(value, bits) : value & 0xFF);
        }
    }

    int operator()(int32_t index, bool isSigned) const {
        const int64_t offset = int64_t{index} - (isSigned ? first : firstUnsigned);
        return values[static_cast<size_t>(
            std::clamp<int64_t>(offset, 0, int64_t(values.size()) - 1))];
    }

    int first = 0;
    int firstUnsigned = 0;
    std::vector<int> values;
};

std::vector<Rgb> PaletteRgb(const ImageSpec& spec, size_t pixels) {
    const Table red(spec, DCM_RedPaletteColorLookupTableDescriptor,
                    DCM_RedPaletteColorLookupTableData);
    const Table green(spec, DCM_GreenPaletteColorLookupTableDescriptor,
                      DCM_GreenPaletteColorLookupTableData);
    const Table blue(spec, DCM_BluePaletteColorLookupTableDescriptor,
                     DCM_BluePaletteColorLookupTableData);
    const bool isSigned = spec.pixelRepresentation == 1;
    std::vector<Rgb> out;
    for (size_t p = 0; p < pixels; ++p) {
        const int32_t index = spec.values[p];
        out.push_back({red(index, isSigned), green(index, isSigned), blue(index, isSigned)});
    }
    return out;
}

// A segmented palette table of discrete and linear segments, written out: discrete segments
// list their values, linear ones step evenly from the value before to their end value.
std::vector<Uint16> WrittenOut(const Uint16* segments, unsigned long count) {
    std::vector<Uint16> table;
    for (unsigned long at = 0; at + 1 < count;) {
        const Uint16 length = segments[at + 1];
        if (segments[at] == 0 && at + 2 + length <= count) {
            table.insert(table.end(), segments + at + 2, segments + at + 2 + length);
            at += 2 + length;
        } else if (segments[at] == 1 && at + 2 < count && !table.empty()) {
            const double from = table.back();
            for (int i = 1; i <= length; ++i)
                table.push_back(static_cast<Uint16>(
                    std::lround(from + (segments[at + 2] - from) * i / length)));
            at += 3;
        } else {
            throw std::runtime_error("segments the reference does not write out");
        }
    }
    return table;
}

} // namespace

std::array<int32_t, 3> YbrFullFromRgb(const Rgb& colour, int bits) {
    return Forward(kFull, kFullOffsets, colour, bits);
}

std::array<int32_t, 3> YbrPartialFromRgb(const Rgb& colour, int bits) {
    return Forward(kPartial, kPartialOffsets, colour, bits);
}

std::vector<Rgb> ReferenceRgb(const ImageSpec& spec) {
    const size_t pixels = size_t(spec.rows) * size_t(spec.columns);
    const std::string& photometric = spec.photometric;
    if (photometric == "PALETTE COLOR")
        return PaletteRgb(spec, pixels);
    const int bits = spec.bitsStored;
    const bool planar = spec.planarConfiguration == 1;
    std::vector<Rgb> out;
    for (size_t p = 0; p < pixels; ++p) {
        int32_t s[3];
        if (photometric == "YBR_FULL_422") {
            const size_t pair = p / 2 * 4;
            s[0] = spec.values[pair + p % 2];
            s[1] = spec.values[pair + 2];
            s[2] = spec.values[pair + 3];
        } else {
            for (size_t c = 0; c < 3; ++c)
                s[c] = spec.values[planar ? c * pixels + p : p * 3 + c];
        }
        if (photometric == "RGB")
            out.push_back({Top8(s[0], bits), Top8(s[1], bits), Top8(s[2], bits)});
        else if (photometric == "YBR_FULL" || photometric == "YBR_FULL_422")
            out.push_back(Backward(kFull, kFullOffsets, s, bits));
        else if (photometric == "YBR_PARTIAL_420")
            out.push_back(Backward(kPartial, kPartialOffsets, s, bits));
        else
            throw std::runtime_error("no reference for " + photometric);
    }
    return out;
}

ImageSpec StoredFirstFrame(DcmDataset& dataset) {
    ImageSpec spec;
    Uint16 value = 0;
    auto get = [&](const DcmTagKey& tag, int& into) {
        if (dataset.findAndGetUint16(tag, value).good())
            into = value;
    };
    get(DCM_Rows, spec.rows);
    get(DCM_Columns, spec.columns);
    get(DCM_BitsAllocated, spec.bitsAllocated);
    get(DCM_BitsStored, spec.bitsStored);
    get(DCM_PixelRepresentation, spec.pixelRepresentation);
    get(DCM_SamplesPerPixel, spec.samplesPerPixel);
    get(DCM_PlanarConfiguration, spec.planarConfiguration);
    OFString photometric;
    dataset.findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    spec.photometric = photometric.c_str();
    const size_t pixels = size_t(spec.rows) * size_t(spec.columns);
    const size_t count =
        spec.photometric == "YBR_FULL_422" ? pixels * 2 : pixels * size_t(spec.samplesPerPixel);
    if (spec.bitsAllocated == 8) {
        const Uint8* data = nullptr;
        if (dataset.findAndGetUint8Array(DCM_PixelData, data).bad() || !data)
            throw std::runtime_error("no 8-bit pixel data");
        spec.values.assign(data, data + count);
    } else {
        const Uint16* data = nullptr;
        if (dataset.findAndGetUint16Array(DCM_PixelData, data).bad() || !data)
            throw std::runtime_error("no 16-bit pixel data");
        spec.values.assign(data, data + count);
    }
    if (spec.pixelRepresentation == 1)
        for (int32_t& v : spec.values)
            v = spec.bitsAllocated == 8 ? int8_t(v) : int16_t(v);
    const auto words = [&](const DcmTagKey& tag) {
        const Uint16* values = nullptr;
        unsigned long n = 0;
        if (dataset.findAndGetUint16Array(tag, values, &n).bad() || !values)
            return std::vector<Uint16>();
        return std::vector<Uint16>(values, values + n);
    };
    for (const DcmTagKey& tag :
         {DCM_RedPaletteColorLookupTableDescriptor, DCM_GreenPaletteColorLookupTableDescriptor,
          DCM_BluePaletteColorLookupTableDescriptor, DCM_RedPaletteColorLookupTableData,
          DCM_GreenPaletteColorLookupTableData, DCM_BluePaletteColorLookupTableData})
        if (std::vector<Uint16> values = words(tag); !values.empty())
            spec.words.push_back({tag, values});
    const std::pair<DcmTagKey, DcmTagKey> segmented[] = {
        {DCM_SegmentedRedPaletteColorLookupTableData, DCM_RedPaletteColorLookupTableData},
        {DCM_SegmentedGreenPaletteColorLookupTableData, DCM_GreenPaletteColorLookupTableData},
        {DCM_SegmentedBluePaletteColorLookupTableData, DCM_BluePaletteColorLookupTableData}};
    for (const auto& [segmentedTag, plainTag] : segmented)
        if (const std::vector<Uint16> values = words(segmentedTag); !values.empty())
            spec.words.push_back({plainTag, WrittenOut(values.data(), values.size())});
    return spec;
}

std::vector<Rgb> DecodedReferenceRgb(const std::filesystem::path& path) {
    DcmFileFormat file;
    if (file.loadFile(path.c_str()).bad())
        return {};
    RegisterDecoders();
    DcmDataset& dataset = *file.getDataset();
    if (dataset.chooseRepresentation(EXS_LittleEndianExplicit, nullptr).bad())
        return {};
    return ReferenceRgb(StoredFirstFrame(dataset));
}

std::vector<Rgb> Pixels(const Zentrel::CColourImage& image) {
    using Zentrel::CColourImage;
    std::vector<Rgb> pixels;
    for (uint32_t p : image)
        pixels.push_back({CColourImage::Red(p), CColourImage::Green(p), CColourImage::Blue(p)});
    return pixels;
}

::testing::AssertionResult NearRgb(const std::vector<Rgb>& actual, const std::vector<Rgb>& expected,
                                   int tolerance) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << actual.size() << " pixels, expected " << expected.size();
    for (size_t p = 0; p < actual.size(); ++p) {
        const Rgb& a = actual[p];
        const Rgb& e = expected[p];
        if (std::abs(a.red - e.red) > tolerance || std::abs(a.green - e.green) > tolerance ||
            std::abs(a.blue - e.blue) > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel " << p << " is " << a << ", expected " << e << " within " << tolerance;
    }
    return ::testing::AssertionSuccess();
}

} // namespace fixtures
