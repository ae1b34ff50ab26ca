#include "imaging/FrameRescale.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcsequen.h>

namespace {

// The first item of the Pixel Value Transformation Sequence in item index of the functional
// group sequence groupTag, when it holds a Rescale Intercept.
DcmItem* PixelValueTransformation(DcmDataset& dataset, const DcmTagKey& groupTag,
                                  unsigned long index) {
    DcmItem* group = nullptr;
    DcmItem* transformation = nullptr;
    if (dataset.findAndGetSequenceItem(groupTag, group, static_cast<int>(index)).bad() || !group ||
        group->findAndGetSequenceItem(DCM_PixelValueTransformationSequence, transformation, 0)
            .bad() ||
        !transformation || !transformation->tagExistsWithValue(DCM_RescaleIntercept))
        return nullptr;
    return transformation;
}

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
        PixelValueTransformation(dataset, DCM_PerFrameFunctionalGroupsSequence, frame);
    if (!transformation)
        transformation = PixelValueTransformation(dataset, DCM_SharedFunctionalGroupsSequence, 0);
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
