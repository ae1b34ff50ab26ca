#include "imaging/StoredWindowReader.h"

#include "imaging/FunctionalGroups.h"
#include "imaging/StudyInfoReader.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/ofstd/ofstd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

namespace {

std::wstring Explanation(DcmItem& item, const DcmTagKey& tag) {
    OFString text;
    if (item.findAndGetOFString(tag, text).bad())
        return {};
    return ToWideString(text);
}

// The values of a multi-valued text element, split once and trimmed of blanks. Asking the
// toolkit for the i-th value, or for all of them normalized, scans the element once per value,
// which for a header with millions of values would not end.
std::vector<std::string> Values(DcmItem& item, const DcmTagKey& tag) {
    const char* raw = nullptr;
    std::vector<std::string> values;
    if (item.findAndGetString(tag, raw).bad() || !raw)
        return values;
    const std::string_view text(raw);
    for (size_t start = 0;;) {
        const size_t end = std::min(text.find('\\', start), text.size());
        std::string_view value = text.substr(start, end - start);
        while (!value.empty() && value.front() == ' ')
            value.remove_prefix(1);
        while (!value.empty() && value.back() == ' ')
            value.remove_suffix(1);
        values.emplace_back(value);
        if (end == text.size())
            return values;
        start = end + 1;
    }
}

// A decimal string's number, read in the C locale whatever the user's.
std::optional<double> Number(const std::string& text) {
    OFBool good = OFFalse;
    const double value = OFStandard::atof(text.c_str(), &good);
    if (!good || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The Window Center and Window Width pairs of item, with their explanations.
void ReadLinearWindows(DcmItem& item, std::vector<StoredWindow>& windows) {
    const std::vector<std::string> centers = Values(item, DCM_WindowCenter);
    const std::vector<std::string> widths = Values(item, DCM_WindowWidth);
    const std::vector<std::string> explanations = Values(item, DCM_WindowCenterWidthExplanation);
    for (size_t i = 0; i < std::min(centers.size(), widths.size()); ++i) {
        const std::optional<double> center = Number(centers[i]);
        const std::optional<double> width = Number(widths[i]);
        if (!center || !width || *width < 1.0)
            continue;
        const std::string explanation = i < explanations.size() ? explanations[i] : std::string();
        windows.push_back({*center, *width, nullptr,
                           ToWideString(OFString(explanation.c_str(), explanation.size()))});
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

// The items are walked in order; asking the toolkit for the i-th item walks from the first.
void ReadTables(DcmItem& item, bool signedPixels, std::vector<StoredWindow>& windows) {
    DcmSequenceOfItems* tables = nullptr;
    if (item.findAndGetSequence(DCM_VOILUTSequence, tables).bad() || !tables)
        return;
    for (DcmObject* table = tables->nextInContainer(nullptr); table;
         table = tables->nextInContainer(table)) {
        auto* tableItem = static_cast<DcmItem*>(table);
        if (std::shared_ptr<const VoiLut> lut = ReadTable(*tableItem, signedPixels))
            windows.push_back(
                {0.0, 0.0, std::move(lut), Explanation(*tableItem, DCM_LUTExplanation)});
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
