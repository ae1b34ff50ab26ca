/*
 * Turns the image points of a measurement into a length, an angle or an area, and into the lines
 * of text shown for it. MeasurementLines leads: it checks that enough points are there, formats a
 * distance or an angle at once, and for a region joins the area to the statistics from
 * MeasureRegion. Lengths and angles both pass through Physical, which scales each axis by its own
 * spacing before any geometry is done. One test of the spacing basis picks both the scale of a
 * value and its unit, so the two agree.
 */
#include "display/Measurement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

bool HasSpacing(const PixelSize& size) {
    return size.basis != SpacingBasis::Pixels;
}

// A step between two image points in physical units: columns scale by the column spacing (a
// pixel's width), rows by the row spacing (its height).
std::array<double, 2> Physical(ImagePoint from, ImagePoint to, const PixelSize& size) {
    const double dx = to.x - from.x;
    const double dy = to.y - from.y;
    if (!HasSpacing(size))
        return {dx, dy};
    return {dx * size.column, dy * size.row};
}

QString Number(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

QString LengthUnit(const PixelSize& size) {
    return HasSpacing(size) ? QStringLiteral("mm") : QStringLiteral("px");
}

} // namespace

// MeasurementLines checks against this count before it indexes the points, so a kind that reads
// more points needs its count raised here too.
size_t PointCount(MeasureKind kind) {
    return kind == MeasureKind::Angle ? 3 : 2;
}

Region RegionOf(const Measurement& measurement) {
    if (measurement.points.size() < 2)
        return {};
    const ImagePoint a = measurement.points[0];
    const ImagePoint b = measurement.points[1];
    // The smaller coordinate on each axis becomes the origin, so the corners may come in any
    // order: (30, 10) and (10, 50) give x 10, y 10, width 20, height 40.
    return {measurement.kind == MeasureKind::Rectangle ? RegionShape::Rectangle
                                                       : RegionShape::Ellipse,
            std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

double DistanceValue(ImagePoint from, ImagePoint to, const PixelSize& size) {
    const std::array<double, 2> step = Physical(from, to, size);
    // A step of 3 columns and 4 rows, with column spacing 0.5 and row spacing 1, becomes (1.5, 4)
    // and measures 4.27 mm.
    return std::hypot(step[0], step[1]);
}

double AngleValue(ImagePoint end, ImagePoint vertex, ImagePoint otherEnd, const PixelSize& size) {
    const std::array<double, 2> a = Physical(vertex, end, size);
    const std::array<double, 2> b = Physical(vertex, otherEnd, size);
    // An end lying on the vertex has no direction, so there is no angle to take and the result is
    // 0.
    if ((a[0] == 0 && a[1] == 0) || (b[0] == 0 && b[1] == 0))
        return 0;
    // atan2 of the cross and dot products stays exact near 0 and 180 degrees.
    const double cross = a[0] * b[1] - a[1] * b[0];
    const double dot = a[0] * b[0] + a[1] * b[1];
    // The absolute value drops the turning direction, so swapping the ends gives the same angle.
    // Steps (1, 0) and (0, 1) have cross 1 and dot 0, which gives 90 degrees.
    return std::abs(std::atan2(cross, dot)) * 180 / std::numbers::pi;
}

double AreaValue(const Region& region, const PixelSize& size) {
    // An ellipse fills pi/4 of its box: 10 by 20 pixels gives 157.08, where the rectangle gives
    // 200.
    const double pixels = region.width * region.height *
                          (region.shape == RegionShape::Ellipse ? std::numbers::pi / 4 : 1.0);
    return HasSpacing(size) ? pixels * size.row * size.column : pixels;
}

double PixelArea(int64_t pixels, const PixelSize& size) {
    const auto area = static_cast<double>(pixels);
    return HasSpacing(size) ? area * size.row * size.column : area;
}

QString BasisText(const PixelSize& size) {
    switch (size.basis) {
    case SpacingBasis::PixelSpacing:
        return QStringLiteral("Pixel Spacing");
    case SpacingBasis::Detector:
        return QStringLiteral("at detector");
    case SpacingBasis::Pixels:
        break;
    }
    return QStringLiteral("pixels");
}

QStringList StatisticsLines(const RegionStatistics& statistics, bool hounsfieldUnits) {
    if (statistics.count == 0)
        return {QStringLiteral("No pixel inside")};
    const QString unit = hounsfieldUnits ? QStringLiteral(" HU") : QString();
    // Format g with 10 digits prints whole extremes without decimals, while the mean and the
    // deviation keep one.
    return {QStringLiteral("Mean %1%2  SD %3")
                .arg(Number(statistics.mean, 1), unit, Number(statistics.deviation, 1)),
            QStringLiteral("Min %1  Max %2  (%3 px)")
                .arg(QString::number(statistics.minimum, 'g', 10),
                     QString::number(statistics.maximum, 'g', 10))
                .arg(statistics.count)};
}

QStringList MeasurementLines(const Measurement& measurement, const PixelSize& size,
                             const Zentrel::CGrayImage<unsigned short>& image,
                             const ExactValues* exact, bool hounsfieldUnits) {
    const std::vector<ImagePoint>& p = measurement.points;
    // A measurement still short of points has no value yet and gets no lines; the indexing below
    // relies on this.
    if (p.size() < PointCount(measurement.kind))
        return {};
    const QString basis = QStringLiteral(" (%1)").arg(BasisText(size));
    switch (measurement.kind) {
    case MeasureKind::Distance:
        return {Number(DistanceValue(p[0], p[1], size), 2) + ' ' + LengthUnit(size) + basis};
    case MeasureKind::Angle:
        return {Number(AngleValue(p[0], p[1], p[2], size), 1) + QChar(0x00B0) + basis};
    case MeasureKind::Ellipse:
    case MeasureKind::Rectangle:
        break;
    }
    const Region region = RegionOf(measurement);
    // Without an image there are no pixels to count, so only the geometric area is given.
    if (image.empty())
        return {QStringLiteral("Area %1 %2²%3")
                    .arg(Number(AreaValue(region, size), 2), LengthUnit(size), basis)};
    const RegionStatistics statistics = MeasureRegion(image, exact, region);
    // A region beyond the image's edge measures the part over the image: the pixels counted.
    const bool clipped = region.x < 0 || region.y < 0 || region.x + region.width > image.m_nWidth ||
                         region.y + region.height > image.m_nHeight;
    // A clipped area comes from the counted pixels, so that it describes the same part as the
    // statistics: 200 pixels of 0.5 by 0.5 mm give 50 mm².
    const double area = clipped ? PixelArea(statistics.count, size) : AreaValue(region, size);
    return QStringList{QStringLiteral("Area %1 %2²%3%4")
                           .arg(Number(area, 2), LengthUnit(size),
                                clipped ? QStringLiteral(", clipped to the image") : QString(),
                                basis)} +
           StatisticsLines(statistics, hounsfieldUnits);
}
