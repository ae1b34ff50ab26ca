#pragma once

#include "imaging/GrayImage.h"
#include "imaging/StudyInfo.h"

// A window in modality units: its level (centre) and width.
struct Window {
    int level = 0;
    int width = 0;

    bool operator==(const Window&) const = default;
};

// The window that "Default" applies: the file's own where it stores one, that is a width other
// than 0 (DICOM has no window of width 0). Otherwise the window that spans the modality values
// of image (sample - 1024): its width is the difference of the largest and the smallest value
// (at least 1), its level their middle (halves rounded up), so that the smallest value shows
// black and the largest white. An empty image keeps the file's values.
Window DefaultWindow(const StudyInfo& info, const Zentrel::CGrayImage<unsigned short>& image);
