#include "imaging/FrameRescale.h"

#include "imaging/FunctionalGroups.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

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
