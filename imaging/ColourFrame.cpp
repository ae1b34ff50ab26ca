#include "imaging/ColourFrame.h"

#include "imaging/SegmentedPalette.h"

#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmimage/diregist.h> // registers the colour module with the toolkit's image class
#include <dcmtk/dcmimgle/dcmimage.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

struct PaletteTags {
    DcmTagKey descriptor;
    DcmTagKey data;
    DcmTagKey segmented;
};

const std::array<PaletteTags, 3> kPalettes = {{
    {DCM_RedPaletteColorLookupTableDescriptor, DCM_RedPaletteColorLookupTableData,
     DCM_SegmentedRedPaletteColorLookupTableData},
    {DCM_GreenPaletteColorLookupTableDescriptor, DCM_GreenPaletteColorLookupTableData,
     DCM_SegmentedGreenPaletteColorLookupTableData},
    {DCM_BluePaletteColorLookupTableDescriptor, DCM_BluePaletteColorLookupTableData,
     DCM_SegmentedBluePaletteColorLookupTableData},
}};

bool HasValues(DcmDataset& dataset, const DcmTagKey& tag) {
    DcmElement* element = nullptr;
    return dataset.findAndGetElement(tag, element).good() && element->getLength() > 0;
}

// Puts the expansion of one segmented palette where the plain table belongs. A plain table the
// file holds wins, as the toolkit reads it. False when the segments do not expand to the
// descriptor's number of entries (0 counting 65536).
bool ExpandPalette(DcmDataset& dataset, const PaletteTags& tags) {
    if (HasValues(dataset, tags.data) || !HasValues(dataset, tags.segmented))
        return true;
    Uint16 entries = 0;
    const Uint16* segments = nullptr;
    unsigned long count = 0;
    if (dataset.findAndGetUint16(tags.descriptor, entries, 0).bad() ||
        dataset.findAndGetUint16Array(tags.segmented, segments, &count).bad() || !segments)
        return false;
    const auto table =
        ExpandSegmentedPalette({segments, count}, entries == 0 ? 65536 : size_t{entries});
    if (!table || dataset.putAndInsertUint16Array(tags.data, table->data(), table->size()).bad())
        return false;
    // Gone once expanded, so that the toolkit does not warn that it ignores them.
    dataset.findAndDeleteElement(tags.segmented);
    return true;
}

// Whether the plain table holds the descriptor's number of entries (0 counting 65536): a word
// each, or, for entries of 8 bits, also a byte each packed two to a word.
bool PaletteHoldsItsEntries(DcmDataset& dataset, const PaletteTags& tags) {
    Uint16 entries = 0, bits = 0;
    DcmElement* data = nullptr;
    if (dataset.findAndGetUint16(tags.descriptor, entries, 0).bad() ||
        dataset.findAndGetUint16(tags.descriptor, bits, 2).bad() ||
        dataset.findAndGetElement(tags.data, data).bad() || !data)
        return true; // a missing table is the toolkit's to report
    const size_t wanted = entries == 0 ? 65536 : entries;
    const size_t words = data->getLength() / 2;
    return words >= wanted || (bits == 8 && words * 2 >= wanted);
}

const char* const kShortPalette = "Palette colour table shorter than its descriptor";

ColourPreparation PreparePalette(DcmDataset& dataset) {
    const bool expanded =
        std::all_of(kPalettes.begin(), kPalettes.end(),
                    [&](const PaletteTags& p) { return ExpandPalette(dataset, p); });
    if (!expanded)
        return {.valid = false, .fault = DicomImage::getString(EIS_InvalidValue)};
    const bool whole = std::all_of(kPalettes.begin(), kPalettes.end(), [&](const PaletteTags& p) {
        return PaletteHoldsItsEntries(dataset, p);
    });
    if (!whole)
        return {.valid = false, .fault = kShortPalette};
    return {};
}

constexpr unsigned long kNoFlags = 0;

// Partial-range Y, Cb, Cr (8 bits) to RGB: the inverse of the BT.601 equations that define the
// interpretation, rounded and clipped.
uint32_t PartialRangeToRgb(uint8_t y, uint8_t cb, uint8_t cr) {
    const double luma = 1.164384 * (y - 16.0);
    const auto channel = [](double value) {
        return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
    };
    return Zentrel::CColourImage::Pixel(
        channel(luma + 1.596027 * (cr - 128.0)),
        channel(luma - 0.391762 * (cb - 128.0) - 0.812968 * (cr - 128.0)),
        channel(luma + 2.017232 * (cb - 128.0)));
}

} // namespace

ColourPreparation PrepareColourData(DcmDataset& dataset) {
    OFString photometric;
    dataset.findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    if (photometric == "PALETTE COLOR")
        return PreparePalette(dataset);
    if (photometric == "YBR_PARTIAL_420" &&
        dataset.putAndInsertString(DCM_PhotometricInterpretation, "YBR_FULL").good())
        return {.flags = CIF_KeepYCbCrColorModel, .partialRange = true};
    return {.flags = kNoFlags};
}

bool CopyColourFrame(DicomImage& dicom, const ColourPreparation& preparation,
                     Zentrel::CColourImage& image) {
    const auto* samples = static_cast<const Uint8*>(dicom.getOutputData(8, 0, 0));
    if (!samples)
        return false;
    image.Create(static_cast<int>(dicom.getWidth()), static_cast<int>(dicom.getHeight()));
    for (uint32_t& pixel : image.m_pixels) {
        pixel = preparation.partialRange
                    ? PartialRangeToRgb(samples[0], samples[1], samples[2])
                    : Zentrel::CColourImage::Pixel(samples[0], samples[1], samples[2]);
        samples += 3;
    }
    dicom.deleteOutputData();
    return true;
}
