#include "imaging/StoredWindowReader.h"

#include "imaging/FunctionalGroups.h"
#include "imaging/StudyInfoReader.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace {

std::wstring Explanation(DcmItem& item, const DcmTagKey& tag, unsigned long index) {
    OFString text;
    if (item.findAndGetOFString(tag, text, index).bad())
        return {};
    return ToWideString(text);
}

// The Window Center and Window Width pairs of item, with their explanations.
void ReadLinearWindows(DcmItem& item, std::vector<StoredWindow>& windows) {
    DcmElement* centers = nullptr;
    DcmElement* widths = nullptr;
    if (item.findAndGetElement(DCM_WindowCenter, centers).bad() ||
        item.findAndGetElement(DCM_WindowWidth, widths).bad())
        return;
    const unsigned long count = std::min(centers->getVM(), widths->getVM());
    for (unsigned long i = 0; i < count; ++i) {
        Float64 center = 0.0;
        Float64 width = 0.0;
        if (centers->getFloat64(center, i).bad() || widths->getFloat64(width, i).bad() ||
            !std::isfinite(center) || !std::isfinite(width) || width < 1.0)
            continue;
        windows.push_back(
            {center, width, nullptr, Explanation(item, DCM_WindowCenterWidthExplanation, i)});
    }
}

// The three values of a LUT Descriptor, which the file may give as US or as SS.
std::optional<std::array<Uint16, 3>> Descriptor(DcmItem& item, bool& signedFirst) {
    const Uint16* words = nullptr;
    const Sint16* signedWords = nullptr;
    unsigned long count = 0;
    signedFirst = false;
    if (item.findAndGetUint16Array(DCM_LUTDescriptor, words, &count).bad()) {
        if (item.findAndGetSint16Array(DCM_LUTDescriptor, signedWords, &count).bad())
            return std::nullopt;
        signedFirst = true;
    }
    if (count < 3)
        return std::nullopt;
    std::array<Uint16, 3> values{};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = words ? words[i] : static_cast<Uint16>(signedWords[i]);
    return values;
}

// The table of one VOI LUT Sequence item. The first mapped value is signed where the descriptor
// is SS or the stored values are signed (Pixel Representation 1).
std::shared_ptr<const VoiLut> ReadTable(DcmItem& item, bool signedPixels) {
    bool signedFirst = false;
    const std::optional<std::array<Uint16, 3>> descriptor = Descriptor(item, signedFirst);
    const Uint16* data = nullptr;
    unsigned long count = 0;
    if (!descriptor || item.findAndGetUint16Array(DCM_LUTData, data, &count).bad() || !data)
        return nullptr;
    const auto [entries, first, bits] = *descriptor;
    const size_t size = entries == 0 ? 65536 : entries; // 0 stands for 2^16 entries
    if (count < size || bits < 1 || bits > 16)
        return nullptr;
    auto lut = std::make_shared<VoiLut>();
    lut->first = signedFirst || signedPixels ? static_cast<Sint16>(first) : first;
    lut->bits = bits;
    lut->entries.assign(data, data + size);
    return lut;
}

void ReadTables(DcmItem& item, bool signedPixels, std::vector<StoredWindow>& windows) {
    DcmItem* table = nullptr;
    for (int index = 0;
         item.findAndGetSequenceItem(DCM_VOILUTSequence, table, index).good() && table; ++index) {
        if (std::shared_ptr<const VoiLut> lut = ReadTable(*table, signedPixels))
            windows.push_back(
                {0.0, 0.0, std::move(lut), Explanation(*table, DCM_LUTExplanation, 0)});
    }
}

} // namespace

std::vector<StoredWindow> ReadStoredWindows(DcmDataset& dataset, Uint32 frame) {
    DcmItem* item = FrameMacro(dataset, frame, DCM_FrameVOILUTSequence, DCM_WindowWidth);
    if (!item)
        item = FrameMacro(dataset, frame, DCM_FrameVOILUTSequence, DCM_VOILUTSequence);
    if (!item)
        item = &dataset;
    Uint16 representation = 0;
    dataset.findAndGetUint16(DCM_PixelRepresentation, representation);
    std::vector<StoredWindow> windows;
    ReadLinearWindows(*item, windows);
    ReadTables(*item, representation == 1, windows);
    return windows;
}
