#include "imaging/FrameRescale.h"

#include "imaging/FunctionalGroups.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

constexpr std::string_view kXRayClasses = "1.2.840.10008.5.1.4.1.1.12.";

void CopyValue(DcmItem& from, DcmDataset& to, const DcmTagKey& tag) {
    OFString value;
    if (from.findAndGetOFStringArray(tag, value).good())
        to.putAndInsertOFStringArray(tag, value);
    else
        to.findAndDeleteElement(tag);
}

// The first value of a number element as the toolkit's modality transform reads it, or fallback
// where there is none.
double FirstNumber(DcmDataset& dataset, const DcmTagKey& tag, double fallback) {
    Float64 value = fallback;
    DcmElement* element = nullptr;
    if (dataset.findAndGetElement(tag, element).bad() || !element ||
        element->getFloat64(value, 0).bad())
        return fallback;
    return value;
}

// The smallest and largest stored values Bits Stored and Pixel Representation allow.
std::pair<double, double> StoredRange(DcmDataset& dataset) {
    Uint16 bitsStored = 16, representation = 0;
    dataset.findAndGetUint16(DCM_BitsStored, bitsStored);
    dataset.findAndGetUint16(DCM_PixelRepresentation, representation);
    const double values = std::ldexp(1.0, std::clamp<int>(bitsStored, 1, 32));
    return representation == 1 ? std::pair{-values / 2, values / 2 - 1}
                               : std::pair{0.0, values - 1};
}

constexpr double kTwoTo32 = 4294967296.0;

} // namespace

void UseFrameRescale(DcmDataset& dataset, Uint32 frame) {
    DcmItem* transformation =
        FrameMacro(dataset, frame, DCM_PixelValueTransformationSequence, DCM_RescaleIntercept);
    if (!transformation)
        return;
    for (const DcmTagKey& tag : {DCM_RescaleIntercept, DCM_RescaleSlope, DCM_RescaleType})
        CopyValue(*transformation, dataset, tag);
}

bool HasHounsfieldUnits(DcmDataset& dataset) {
    OFString modality, type;
    dataset.findAndGetOFString(DCM_Modality, modality);
    dataset.findAndGetOFString(DCM_RescaleType, type);
    return modality == "CT" && dataset.tagExistsWithValue(DCM_RescaleIntercept) &&
           (type.empty() || type == "HU");
}

bool IsXRayImage(DcmDataset& dataset) {
    OFString sopClass;
    dataset.findAndGetOFString(DCM_SOPClassUID, sopClass);
    return std::string_view(sopClass.c_str()).starts_with(kXRayClasses);
}

std::string RescaleFault(DcmDataset& dataset) {
    OFString photometric;
    dataset.findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    if (photometric.compare(0, 10, "MONOCHROME") != 0 || dataset.tagExists(DCM_ModalityLUTSequence))
        return {};
    const double slope = FirstNumber(dataset, DCM_RescaleSlope, 1);
    const double intercept = FirstNumber(dataset, DCM_RescaleIntercept, 0);
    if (!std::isfinite(slope) || !std::isfinite(intercept))
        return "Rescale Slope or Intercept not a finite number";
    // The toolkit picks its 32-bit type from the values the frame holds, which are not known
    // before it reads them: what is refused here is a rescale whose values no 32-bit type can
    // hold for the stored range however the frame's values lie: a range wider than 2^32, or an
    // intercept beyond it.
    const auto [low, high] = StoredRange(dataset);
    const double width = std::abs(slope) * (high - low);
    if (!std::isfinite(width) || width >= kTwoTo32 || std::abs(intercept) >= kTwoTo32)
        return "Rescale Slope and Intercept take values beyond 32 bits";
    return {};
}
