#pragma once

#include "imaging/StudyInfo.h"

#include <dcmtk/dcmdata/dcdatset.h>

// Fills the values of info that belong to the frame on display (0-based): its stored windows,
// and the pixel spacing from the frame's Pixel Measures functional group (per-frame, else
// shared) where the top level of the dataset has none, as in enhanced multi-frame files.
void ReadFrameValues(StudyInfo& info, DcmDataset& dataset, Uint32 frame);
