#pragma once

#include "imaging/OverlayBitmap.h"

class DicomImage;

// The overlay planes of the toolkit's image of one frame: the planes it found in the dataset,
// whether they have their own Overlay Data or sit in the unused high bits of the pixel data,
// those that cover the frame (Image Frame Origin and Number of Frames in Overlay), each at its
// Overlay Origin. Empty for a colour image or one without overlays.
OverlayBitmap ReadOverlayPlanes(DicomImage& image);
