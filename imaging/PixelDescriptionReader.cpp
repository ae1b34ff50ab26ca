#include "imaging/PixelDescriptionReader.h"

#include "imaging/FunctionalGroups.h"
#include "imaging/HighThroughputJpeg2000.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcxfer.h>

namespace {

std::optional<int> ReadUint16(DcmDataset& dataset, const DcmTagKey& tag) {
    Uint16 value = 0;
    if (dataset.findAndGetUint16(tag, value).bad())
        return std::nullopt;
    return value;
}

// Value index of tag in item, or fallback where it has none.
double ReadNumber(DcmItem& item, const DcmTagKey& tag, unsigned long index, double fallback) {
    Float64 value = fallback;
    if (item.findAndGetFloat64(tag, value, index, OFFalse).bad())
        return fallback;
    return value;
}

// The item that holds tag for frame: the top level first when topLevelFirst (where the top level
// overrides the groups), else after the groups.
GroupItem Holder(DcmDataset& dataset, Uint32 frame, const DcmTagKey& tag, bool topLevelFirst) {
    const GroupItem top =
        dataset.tagExistsWithValue(tag) ? GroupItem{&dataset, ValueSource::TopLevel} : GroupItem{};
    if (topLevelFirst && top.item)
        return top;
    const GroupItem grouped = FrameGroupItem(dataset, frame, tag);
    return grouped.item ? grouped : top;
}

StoredSpacing ReadSpacing(DcmDataset& dataset, Uint32 frame, const DcmTagKey& tag) {
    const GroupItem holder = Holder(dataset, frame, tag, true);
    if (!holder.item)
        return {};
    return {ReadNumber(*holder.item, tag, 0, 0.0), ReadNumber(*holder.item, tag, 1, 0.0),
            holder.source};
}

// The frame's rescale where UseFrameRescale takes it from: its functional groups before the top
// level.
StoredRescale ReadRescale(DcmDataset& dataset, Uint32 frame) {
    const GroupItem holder = Holder(dataset, frame, DCM_RescaleIntercept, false);
    if (!holder.item)
        return {};
    OFString type;
    holder.item->findAndGetOFString(DCM_RescaleType, type, 0, OFFalse);
    return {ReadNumber(*holder.item, DCM_RescaleSlope, 0, 1.0),
            ReadNumber(*holder.item, DCM_RescaleIntercept, 0, 0.0), type.c_str(), holder.source};
}

} // namespace

void ReadPixelEncoding(PixelDescription& description, DcmFileFormat& fileFormat) {
    DcmDataset& dataset = *fileFormat.getDataset();
    description.transferSyntaxUid = DeclaredTransferSyntax(fileFormat);
    if (description.transferSyntaxUid.empty())
        description.transferSyntaxUid = DcmXfer(dataset.getOriginalXfer()).getXferID();
    description.bitsAllocated = ReadUint16(dataset, DCM_BitsAllocated);
    description.bitsStored = ReadUint16(dataset, DCM_BitsStored);
    description.highBit = ReadUint16(dataset, DCM_HighBit);
    description.pixelRepresentation = ReadUint16(dataset, DCM_PixelRepresentation);
}

void ReadFrameDescription(PixelDescription& description, DcmDataset& dataset, Uint32 frame) {
    description.pixelSpacing = ReadSpacing(dataset, frame, DCM_PixelSpacing);
    description.imagerPixelSpacing = ReadSpacing(dataset, frame, DCM_ImagerPixelSpacing);
    description.rescale = ReadRescale(dataset, frame);
}
