#pragma once

#include "imaging/PixelDescription.h"

#include <dcmtk/dcmdata/dcdatset.h>

class DcmFileFormat;

// Fills the transfer syntax and the bits of description from the file.
void ReadPixelEncoding(PixelDescription& description, DcmFileFormat& fileFormat);

// Fills the spacings and the rescale of description for frame (0-based): each from the top
// level of the dataset, else from a functional group of the frame (per-frame, else shared).
// Read after UseFrameRescale and before a fractional rescale is taken out of the dataset.
void ReadFrameDescription(PixelDescription& description, DcmDataset& dataset, Uint32 frame);
