#pragma once

#include "display/RegionStatistics.h"
#include "display/ViewTransform.h"
#include "imaging/StudyInfo.h"

#include <QString>
#include <QStringList>

#include <vector>

// A measurement over an image, held in image coordinates (see ImagePoint) so that it stays on
// its pixels whatever the zoom, the pan and the turn. Measurements live in the viewer's memory
// only and are never written anywhere.
enum class MeasureKind { Distance, Angle, Ellipse, Rectangle };

struct Measurement {
    MeasureKind kind = MeasureKind::Distance;
    // A distance: its two ends. An angle: one end, the vertex, the other end. An ellipse or a
    // rectangle: two opposite corners of its box.
    std::vector<ImagePoint> points;

    bool operator==(const Measurement&) const = default;
};

// How many points a measurement of kind takes.
size_t PointCount(MeasureKind kind);

// The region of an ellipse or a rectangle: the box between its two corners.
Region RegionOf(const Measurement& measurement);

// Each value in the physical units that the pixel size gives: with a spacing, mm (row and column
// spacing applied to their own axes, so anisotropic pixels measure true); without, pixels.
double DistanceValue(ImagePoint from, ImagePoint to, const PixelSize& size);
// The angle at vertex between the two ends, in degrees (0..180), in the same physical plane.
double AngleValue(ImagePoint end, ImagePoint vertex, ImagePoint otherEnd, const PixelSize& size);
// The area of the region's shape: mm² with a spacing, square pixels without.
double AreaValue(const Region& region, const PixelSize& size);
// The area of a number of whole pixels, in the same units.
double PixelArea(int64_t pixels, const PixelSize& size);

// The basis of a value as shown beside it: "Pixel Spacing", "at detector" (Imager Pixel Spacing
// alone) or "pixels" (no spacing).
QString BasisText(const PixelSize& size);

// The lines shown beside a measurement: its value with its unit and basis ("42.10 mm (Pixel
// Spacing)", "37.5° (Pixel Spacing)", "Area 120.44 mm² (at detector)"), then for a region its
// statistics over the modality values ("Mean 40.2 HU  SD 3.1", "Min -2  Max 80  (1254 px)").
// A region reaching beyond the image's edge gives the area of its pixels over the image, the
// ones its statistics count, and says "clipped to the image".
QStringList MeasurementLines(const Measurement& measurement, const PixelSize& size,
                             const Zentrel::CGrayImage<unsigned short>& image,
                             const ExactValues* exact, bool hounsfieldUnits);

// The statistics lines of a region.
QStringList StatisticsLines(const RegionStatistics& statistics, bool hounsfieldUnits);
