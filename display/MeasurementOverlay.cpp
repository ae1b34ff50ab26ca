/*
 * Draws measurements with their labels over a picture, and finds which measurement a viewport
 * point touches. Both tasks go through ToPicture and Outline, so a hit is tested against the same
 * geometry that is painted. Labels are all placed before anything is painted, in list order: each
 * starts beside its measurement, is shifted into the viewport and is then moved clear of the
 * labels before it. Shapes and labels are matched by index. The hit search walks the list
 * backwards, because later measurements are painted over earlier ones.
 */
#include "display/MeasurementOverlay.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

constexpr QRgb kMeasureColour = 0xFFE040;
constexpr QRgb kShadowColour = 0x000000;
constexpr int kHandle = 3; // half the side of a point's square, in viewport pixels
constexpr int kLabelPixelSize = 12;

QPointF ToPicture(const CViewportModel& model, ImagePoint point) {
    const ImagePoint at = model.ToViewport(point);
    return {at.x, at.y};
}

// The shape of a measurement in viewport pixels.
QPainterPath Outline(const Measurement& measurement, const CViewportModel& model) {
    QPainterPath path;
    if (measurement.points.empty())
        return path;
    if (measurement.kind == MeasureKind::Ellipse || measurement.kind == MeasureKind::Rectangle) {
        if (measurement.points.size() < 2)
            return path;
        // Normalizing keeps width and height positive whichever corner comes first on screen,
        // which can change with the turn of the view.
        const QRectF box =
            QRectF(ToPicture(model, measurement.points[0]), ToPicture(model, measurement.points[1]))
                .normalized();
        if (measurement.kind == MeasureKind::Ellipse)
            path.addEllipse(box);
        else
            path.addRect(box);
        return path;
    }
    path.moveTo(ToPicture(model, measurement.points[0]));
    // Each further point adds one straight element: a distance has one segment and an angle two,
    // meeting at the vertex. HitMeasurement relies on this when it pairs neighbouring elements.
    for (size_t i = 1; i < measurement.points.size(); ++i)
        path.lineTo(ToPicture(model, measurement.points[i]));
    return path;
}

// The text stands to the right of the measurement's rightmost point on screen, or left of its
// leftmost one where the viewport's right edge would cut it.
QPointF LabelPlace(const Measurement& measurement, const CViewportModel& model, double textWidth,
                   double viewportWidth) {
    QPointF right(-1e9, 0);
    QPointF left(1e9, 0);
    for (const ImagePoint& point : measurement.points) {
        const QPointF at = ToPicture(model, point);
        if (at.x() > right.x())
            right = at;
        if (at.x() < left.x())
            left = at;
    }
    const double gap = kHandle + 4;
    // The left side is taken only if the text fits there. In a viewport 800 wide, a rightmost
    // point at 750 and a text of 100 would end at 857; with the leftmost point at 600 the text
    // starts at 493 instead. If neither side fits, the label stays right and Inside shifts it.
    if (right.x() + gap + textWidth > viewportWidth && left.x() - gap - textWidth >= 0)
        return left + QPointF(-gap - textWidth, -kLabelPixelSize / 2.0);
    return right + QPointF(gap, -kLabelPixelSize / 2.0);
}

// box moved inside the viewport, as far as it fits.
QRectF Inside(QRectF box, QSizeF viewport) {
    // The outer max wins for a box larger than the viewport: it starts at 0, so the beginning of
    // the text stays visible and its end is cut.
    box.moveLeft(std::max(0.0, std::min(box.left(), viewport.width() - box.width())));
    box.moveTop(std::max(0.0, std::min(box.top(), viewport.height() - box.height())));
    return box;
}

// box moved down below each earlier label it covers, or, where that leaves the viewport, up
// above them.
QRectF ClearOf(QRectF box, const std::vector<QRectF>& placed, QSizeF viewport) {
    // Each direction starts again from the original box. Within one, the box moves only one way,
    // so a label once passed is not met again and the loop ends. The scan repeats after a move,
    // since the new place may cover a label already checked.
    for (const bool down : {true, false}) {
        QRectF moved = box;
        for (bool moving = true; moving;) {
            moving = false;
            for (const QRectF& other : placed)
                if (moved.intersects(other)) {
                    moved.moveTop(down ? other.bottom() + 1 : other.top() - 1 - moved.height());
                    moving = true;
                }
        }
        if (moved.top() >= 0 && moved.bottom() <= viewport.height())
            return moved;
    }
    return box; // no room either way: the label stays where it was
}

QFont LabelFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(kLabelPixelSize);
    return font;
}

double DistanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double length = QPointF::dotProduct(ab, ab);
    // Here length is the squared length of the segment, and t is the position along it, clamped to
    // its ends. For a segment (0, 0) to (10, 0) and point (13, 4), t is 1.3, cut to 1, so the
    // distance is 5, measured to the end. A segment of no length uses its single point.
    const double t = length > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length, 0.0, 1.0) : 0;
    const QPointF nearest = a + t * ab;
    return std::hypot(p.x() - nearest.x(), p.y() - nearest.y());
}

} // namespace

std::vector<QRectF> LabelBoxes(const std::vector<DrawnMeasurement>& measurements,
                               const CViewportModel& model, QSizeF viewport) {
    const QFontMetricsF metrics(LabelFont(QFont()));
    std::vector<QRectF> boxes;
    for (const DrawnMeasurement& drawn : measurements) {
        double textWidth = 0;
        for (const QString& text : drawn.lines)
            textWidth = std::max(textWidth, metrics.horizontalAdvance(text));
        const QSizeF size(textWidth, metrics.height() * double(drawn.lines.size()));
        const QRectF box(LabelPlace(drawn.measurement, model, textWidth, viewport.width()), size);
        // The boxes passed on are those of earlier measurements only, so a label never moves for a
        // later one. A label without lines still adds its box, which keeps the indexes in step
        // with the measurements.
        boxes.push_back(drawn.lines.isEmpty() ? box
                                              : ClearOf(Inside(box, viewport), boxes, viewport));
    }
    return boxes;
}

void DrawMeasurements(QImage& picture, const std::vector<DrawnMeasurement>& measurements,
                      const CViewportModel& model, double scale) {
    if (measurements.empty())
        return;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are viewport pixels, as the model gives them. The picture's size
    // counts device pixels, hence the division below: 1600 at scale 2 is a viewport of 800.
    painter.scale(scale, scale);
    const QFont font = LabelFont(painter.font());
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const std::vector<QRectF> boxes =
        LabelBoxes(measurements, model, QSizeF(picture.size()) / scale);
    for (size_t i = 0; i < measurements.size(); ++i) {
        const DrawnMeasurement& drawn = measurements[i];
        const QPainterPath path = Outline(drawn.measurement, model);
        // The wide dark pass must come first: the narrow one then covers its middle and leaves a
        // dark rim of one pixel on either side.
        for (const auto& [colour, width] :
             {std::pair{kShadowColour, 3.0}, std::pair{kMeasureColour, 1.0}}) {
            painter.setPen(QPen(QColor::fromRgb(colour), width));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
            for (const ImagePoint& point : drawn.measurement.points) {
                const QPointF at = ToPicture(model, point);
                painter.drawRect(
                    QRectF(at.x() - kHandle, at.y() - kHandle, 2 * kHandle, 2 * kHandle));
            }
        }
        QPointF line = boxes[i].topLeft();
        for (const QString& text : drawn.lines) {
            QPainterPath glyphs;
            // addText places the baseline, while the box gives the top of the line, so the ascent
            // is added.
            glyphs.addText(line + QPointF(0, metrics.ascent()), font, text);
            // The stroke is centred on the glyph edges; filling afterwards covers its inner half
            // and keeps the letters at full weight.
            painter.strokePath(glyphs, QPen(QColor::fromRgb(kShadowColour), 3));
            painter.fillPath(glyphs, QColor::fromRgb(kMeasureColour));
            line.ry() += metrics.height();
        }
    }
}

std::optional<MeasurementHit> HitMeasurement(const std::vector<Measurement>& measurements,
                                             const CViewportModel& model, double x, double y,
                                             double tolerance) {
    const QPointF mouse(x, y);
    // The points of all measurements are tried before any line or inside, so a point lying under a
    // later region can still be picked. Testing i before the decrement ends the unsigned loop at
    // 0.
    for (size_t i = measurements.size(); i-- > 0;) {
        const Measurement& measurement = measurements[i];
        for (size_t p = 0; p < measurement.points.size(); ++p) {
            const QPointF at = ToPicture(model, measurement.points[p]);
            // The tolerance is a square: at 5, a mouse off by 5 on both axes still hits.
            if (std::abs(at.x() - x) <= tolerance && std::abs(at.y() - y) <= tolerance)
                return MeasurementHit{i, p};
        }
    }
    for (size_t i = measurements.size(); i-- > 0;) {
        const QPainterPath path = Outline(measurements[i], model);
        const bool region = measurements[i].kind == MeasureKind::Ellipse ||
                            measurements[i].kind == MeasureKind::Rectangle;
        // A region is hit by its inside alone, without tolerance around its border. It skips the
        // segment loop, as an ellipse's path elements include curve control points.
        if (region && path.contains(mouse))
            return MeasurementHit{i, std::nullopt};
        for (int e = 1; !region && e < path.elementCount(); ++e)
            if (DistanceToSegment(mouse, path.elementAt(e - 1), path.elementAt(e)) <= tolerance)
                return MeasurementHit{i, std::nullopt};
    }
    return std::nullopt;
}
