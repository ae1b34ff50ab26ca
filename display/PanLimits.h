#pragma once

#include "display/ViewSettings.h"

// The pan of one drag step, clamped in the order the viewer has always used: first to at most
// 0 in each direction, then to at least 512 - zoomed size. In a direction where the zoomed
// image is smaller than the viewport the last clamp wins, and the image moves against the right
// or bottom edge.
inline int ClampPanStep(int pan, int zoomedSize) {
    if (pan > 0)
        pan = 0;
    if (pan < kViewportSize - zoomedSize)
        pan = kViewportSize - zoomedSize;
    return pan;
}

// The pan after a zoom change or a load: within 512 - zoomed size .. 0 where the zoomed image
// exceeds the viewport, 0 where it does not, so that the picture is never left where no drag
// can bring it back.
inline int ClampPanToImage(int pan, int zoomedSize) {
    if (zoomedSize <= kViewportSize)
        return 0;
    if (pan > 0)
        return 0;
    if (pan < kViewportSize - zoomedSize)
        return kViewportSize - zoomedSize;
    return pan;
}
