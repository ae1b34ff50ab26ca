/*
 * Refreshes the frame-dependent values of a StudyInfo, turning to the functional groups for
 * spacing only when the top level has none.
 */
#include "imaging/FrameValues.h"

#include "imaging/FunctionalGroups.h"
#include "imaging/StoredWindowReader.h"
#include "imaging/StudyInfoReader.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>

#include <cmath>

namespace {

double FramePixelSpacing(DcmDataset& dataset, Uint32 frame) {
    DcmItem* measures = FrameMacro(dataset, frame, DCM_PixelMeasuresSequence, DCM_PixelSpacing);
    Float64 spacing = 0.0;
    // Reads only the first value, the row spacing: 0.5\0.4 gives 0.5.
    if (!measures || measures->findAndGetFloat64(DCM_PixelSpacing, spacing).bad() ||
        !std::isfinite(spacing))
        return 0.0;
    return spacing;
}

} // namespace

void ReadFrameValues(StudyInfo& info, DcmDataset& dataset, Uint32 frame) {
    info.storedWindows = ReadStoredWindows(dataset, frame);
    // Both spacing fields then stay as the caller left them.
    if (dataset.tagExistsWithValue(DCM_PixelSpacing))
        return;
    // Without a usable value this writes 0.0 over the previous spacing, whereas pixelSize below
    // keeps its old value.
    info.pixelSpacing = FramePixelSpacing(dataset, frame);
    DcmItem* measures = FrameMacro(dataset, frame, DCM_PixelMeasuresSequence, DCM_PixelSpacing);
    if (measures)
        if (const std::optional<PixelSize> size =
                ReadPixelSize(*measures, DCM_PixelSpacing, SpacingBasis::PixelSpacing))
            info.pixelSize = *size;
}
