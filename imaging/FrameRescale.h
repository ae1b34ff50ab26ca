#pragma once

#include <dcmtk/dcmdata/dcdatset.h>

#include <string>

// The rescale of one frame. An enhanced multi-frame file keeps each frame's Rescale Intercept,
// Slope and Type in the Pixel Value Transformation of that frame's per-frame functional group,
// or once for all frames in the shared functional group; the toolkit's modality transform reads
// them at the dataset's top level only. This copies the frame's own (per-frame first, else
// shared) to the top level of the dataset in memory; the file is not touched. A dataset without
// functional groups is left as it is.
void UseFrameRescale(DcmDataset& dataset, Uint32 frame);

// Whether the modality values are Hounsfield units: a CT image with a Rescale Intercept whose
// Rescale Type is "HU" or absent. Read after UseFrameRescale.
bool HasHounsfieldUnits(DcmDataset& dataset);

// Whether the image is an X-ray angiography or fluoroscopy image, enhanced or not: the toolkit
// treats their modality transform apart from other images'.
bool IsXRayImage(DcmDataset& dataset);

// Why the rescale of a monochrome image cannot give modality values to show, or an empty text:
// a Rescale Slope or Intercept that is not a finite number, or one that takes the stored range
// beyond the 32-bit integers the toolkit keeps modality values in (its conversion of such a
// value has no defined result, and the image came out flat). Read after UseFrameRescale; an
// image with a Modality LUT, which the toolkit uses instead, is not checked.
std::string RescaleFault(DcmDataset& dataset);
