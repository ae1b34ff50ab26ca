#pragma once

#include "display/Measurement.h"
#include "display/ViewportModel.h"

#include <QImage>
#include <QRectF>
#include <QStringList>

#include <optional>
#include <vector>

// A measurement as drawn: its points and the lines of text beside it.
struct DrawnMeasurement {
    Measurement measurement;
    QStringList lines;
};

// Draws measurements over a viewport picture composed at scale (device pixels per viewport
// pixel): each in yellow with a dark outline, its points as small squares, its lines of text
// beside it. The model maps image points to viewport points, so the drawing follows the zoom,
// the pan and the turn; what falls outside the picture is cut, except the texts (LabelBoxes).
void DrawMeasurements(QImage& picture, const std::vector<DrawnMeasurement>& measurements,
                      const CViewportModel& model, double scale);

// Where each measurement's lines of text stand in a viewport of that size (viewport pixels):
// beside the measurement, shifted inside the viewport where an edge would cut them, and moved
// down (or, where there is no room below, up) past the labels before them that they would
// cover. A label with no line is an empty box beside its measurement.
std::vector<QRectF> LabelBoxes(const std::vector<DrawnMeasurement>& measurements,
                               const CViewportModel& model, QSizeF viewport);

// What a viewport point touches: the measurement (its index) and its point (its index), or the
// measurement as a whole (no point) where the mouse is on its line or inside its region.
struct MeasurementHit {
    size_t measurement = 0;
    std::optional<size_t> point;
    bool operator==(const MeasurementHit&) const = default;
};

// The measurement under viewport point (x, y), the last drawn first: a point within tolerance
// viewport pixels, else a line within tolerance, else the inside of a region.
std::optional<MeasurementHit> HitMeasurement(const std::vector<Measurement>& measurements,
                                             const CViewportModel& model, double x, double y,
                                             double tolerance = 5);
