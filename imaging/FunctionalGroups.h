#pragma once

#include "imaging/PixelDescription.h"

#include <dcmtk/dcmdata/dcdatset.h>

// An enhanced multi-frame file keeps values of each frame (its rescale, window, pixel spacing)
// in functional group macros: in that frame's item of the Per-Frame Functional Groups Sequence,
// or once for all frames in the Shared Functional Groups Sequence.

// The first item of the macro sequence for frame (0-based): the per-frame group's when it holds
// value, else the shared group's when it does; null when neither does (a file without
// functional groups among them).
DcmItem* FrameMacro(DcmDataset& dataset, Uint32 frame, const DcmTagKey& macro,
                    const DcmTagKey& value);

// An item that holds a value, and which group it came from.
struct GroupItem {
    DcmItem* item = nullptr;
    ValueSource source = ValueSource::Absent;
};

// The first item of any macro sequence of frame's functional groups (per-frame first, else
// shared) that holds value; no item when neither does.
GroupItem FrameGroupItem(DcmDataset& dataset, Uint32 frame, const DcmTagKey& value);
