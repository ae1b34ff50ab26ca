#pragma once

#include "display/ViewportModel.h"
#include "imaging/StudyInfo.h"

#include <QPoint>
#include <QString>

#include <array>

// Where a text stands relative to its position.
enum class TextAnchor {
    TopLeft,   // the position is the text's top-left corner
    TopCentre, // the position is the middle of the text's top edge
    // The text ends where a one-letter marker "[L]" whose top-left corner is the position would
    // end, so that right-edge markers of any length line up with the edge.
    EndOfMarker,
};

// One line drawn over the image, placed at a viewport position.
struct OverlayText {
    QPoint position;
    QString text;
    TextAnchor anchor = TextAnchor::TopLeft;

    bool operator==(const OverlayText&) const = default;
};

// The ten header lines at the top left, the frame line below them ("Frame: n / N", empty for a
// file of one frame), then the side markers of the left, right, top and bottom edges of a
// viewport of that size, each centred on its edge (empty where the file does not say how the
// image lies; they follow the transform, each edge naming the direction its turned image faces).
// The level and width lines show
// the window the picture is drawn with, drawnWith: "Level: 40" and "Width: 400", "VOI LUT" where
// the file's table is applied, nothing for a colour picture (drawnWith null), which has no window.
std::array<OverlayText, 15> OverlayTexts(const StudyInfo& info, const ViewSettings* drawnWith,
                                         ViewportSize viewport = {},
                                         const ViewTransform& transform = {});
