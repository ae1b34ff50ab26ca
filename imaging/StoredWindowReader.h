#pragma once

#include "imaging/StoredWindow.h"

#include <dcmtk/dcmdata/dcdatset.h>

#include <vector>

// The windows the file stores for frame (0-based), in the order "Default" offers them: the
// Window Center and Width pairs first, then the tables of the VOI LUT Sequence. They come from
// the frame's Frame VOI LUT functional group (per-frame, else shared) where the file has one,
// otherwise from the top level of the dataset. Pairs whose width is below 1 (no window) and
// tables whose descriptor or data are unusable are left out.
std::vector<StoredWindow> ReadStoredWindows(DcmDataset& dataset, Uint32 frame);
