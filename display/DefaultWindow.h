#pragma once

#include "imaging/GrayImage.h"
#include "imaging/StoredWindow.h"
#include "imaging/StudyInfo.h"

#include <memory>
#include <optional>

// A window in modality units: its level (centre) and width, or a table of the file's VOI LUT
// that replaces them.
struct Window {
    int level = 0;
    int width = 0;
    // Set when the picture is drawn through the file's table; level and width then span the
    // table's input, for the sliders and edits to show.
    std::shared_ptr<const VoiLut> lut = nullptr;

    bool operator==(const Window&) const = default;
};

// How many windows "Default" steps through: the file's stored windows (StudyInfo::storedWindows),
// or 1, the window spanning the image's values, where it stores none.
int DefaultWindowCount(const StudyInfo& info);

// The choice-th window (0-based, taken round the count) that "Default" applies. The file's
// stored windows in their order: a Window Center and Width pair rounded to whole units (the width
// at least 1), or a VOI LUT table. Where the file stores none, the window that spans the modality
// values of image (sample - 1024, or as the frame's values were spread over the samples): its width
// is the difference of the largest and the smallest value (at least 1), its level their middle
// (halves rounded up), so that the smallest value shows black and the largest white. Nothing where
// there is neither a stored window nor an image.
std::optional<Window> DefaultWindow(const StudyInfo& info,
                                    const Zentrel::CGrayImage<unsigned short>& image,
                                    int choice = 0);

// The window spanning the modality values the samples of image stand for under scale, as
// DefaultWindow makes it for a file without stored windows.
Window SpanningWindow(const Zentrel::CGrayImage<unsigned short>& image, const SampleScale& scale);
