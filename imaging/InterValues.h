#pragma once

#include <dcmtk/dcmimgle/dcmimage.h>
#include <dcmtk/dcmimgle/dipixel.h>

#include <cstddef>

// Calls visit(values, count) with the toolkit's intermediate values of the frame its image was
// built for (the modality values), in the integer type it holds them in. False when the toolkit
// holds no values for the whole frame.
template <typename Visit> bool VisitInterValues(const DicomImage& dicom, Visit visit) {
    const DiPixel* pixels = dicom.getInterData();
    const size_t total = size_t{dicom.getWidth()} * size_t{dicom.getHeight()};
    if (!pixels || !pixels->getData() || pixels->getCount() < total)
        return false;
    const void* data = pixels->getData();
    switch (pixels->getRepresentation()) {
    case EPR_Uint8:
        visit(static_cast<const Uint8*>(data), total);
        break;
    case EPR_Sint8:
        visit(static_cast<const Sint8*>(data), total);
        break;
    case EPR_Uint16:
        visit(static_cast<const Uint16*>(data), total);
        break;
    case EPR_Sint16:
        visit(static_cast<const Sint16*>(data), total);
        break;
    case EPR_Uint32:
        visit(static_cast<const Uint32*>(data), total);
        break;
    case EPR_Sint32:
        visit(static_cast<const Sint32*>(data), total);
        break;
    }
    return true;
}
