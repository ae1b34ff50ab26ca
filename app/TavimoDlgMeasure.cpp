// Measurements: D, A, E and R (and the viewport's menu) start a distance, an angle, an ellipse
// or a rectangle, placed by clicks (or a drag for a two-point tool); Escape cancels the one being
// drawn. A drawn measurement is moved by its points or as a whole, deleted from the menu or
// by Delete under the mouse. Measurements stay with their file and frame while the viewer runs,
// in memory only.
#include "app/TavimoDlg.h"
#include "app/Viewport.h"
#include "display/MeasurementOverlay.h"

#include <QMouseEvent>
#include <QShortcut>

namespace {

// A drag this many pixels long places the second point of a two-point tool at its release.
constexpr int kDragPlaces = 4;

} // namespace

void CTavimoDlg::ConnectMeasureKeys() {
    const struct {
        Qt::Key key;
        MeasureKind kind;
    } tools[] = {{Qt::Key_D, MeasureKind::Distance},
                 {Qt::Key_A, MeasureKind::Angle},
                 {Qt::Key_E, MeasureKind::Ellipse},
                 {Qt::Key_R, MeasureKind::Rectangle}};
    for (const auto& tool : tools)
        connect(new QShortcut(QKeySequence(tool.key), this), &QShortcut::activated, this,
                [this, kind = tool.kind] { StartTool(kind); });
    connect(new QShortcut(QKeySequence(Qt::Key_Delete), this), &QShortcut::activated, this, [this] {
        if (!m_probePoint)
            return;
        if (const auto hit = MeasurementUnder(m_probePoint->toPoint()))
            DeleteMeasurement(hit->measurement);
    });
}

void CTavimoDlg::StartTool(MeasureKind kind) {
    if (!m_fileRead || m_exchange.Running())
        return;
    StopCine(); // a measurement is drawn on one frame
    m_drawing = Measurement{kind, {}};
    setCursor(Qt::CrossCursor);
    RenderView();
}

bool CTavimoDlg::CancelTool() {
    if (!m_drawing)
        return false;
    m_drawing.reset();
    unsetCursor();
    RenderView();
    return true;
}

std::vector<Measurement>& CTavimoDlg::ShownMeasurements() {
    return m_measurements[{m_framesPath, m_info.frame}];
}

const std::vector<Measurement>& CTavimoDlg::Measurements() const {
    static const std::vector<Measurement> none;
    const auto found = m_measurements.find({m_framesPath, m_info.frame});
    return found == m_measurements.end() ? none : found->second;
}

// The image point under a dialog point: the middle of the viewport pixel there.
ImagePoint CTavimoDlg::ImagePointAt(QPoint point) const {
    const QPoint at = ToViewport(point);
    return Model().ToImage(at.x() + 0.5, at.y() + 0.5);
}

std::optional<MeasurementHit> CTavimoDlg::MeasurementUnder(QPoint point) const {
    if (!m_fileRead || !OverViewport(point))
        return std::nullopt;
    const QPoint at = ToViewport(point);
    return HitMeasurement(Measurements(), Model(), at.x() + 0.5, at.y() + 0.5);
}

// A press while a tool is on places its next point; otherwise a press on a measurement starts
// moving it. Either way the press is the measurement's, and no pan starts.
bool CTavimoDlg::OnMeasurePress(QPoint point) {
    if (!m_fileRead || !OverViewport(point))
        return false;
    if (m_drawing) {
        m_drawing->points.push_back(ImagePointAt(point));
        m_measurePress = point;
        FinishToolIfPlaced();
        return true;
    }
    const std::optional<MeasurementHit> hit = MeasurementUnder(point);
    if (!hit)
        return false;
    m_measureMove = MeasureMove{*hit, ImagePointAt(point)};
    return true;
}

bool CTavimoDlg::OnMeasureMove(QPoint point) {
    if (m_measureMove) {
        const ImagePoint at = ImagePointAt(point);
        std::vector<Measurement>& shown = ShownMeasurements();
        if (m_measureMove->hit.measurement >= shown.size())
            return true;
        std::vector<ImagePoint>& points = shown[m_measureMove->hit.measurement].points;
        for (size_t i = 0; i < points.size(); ++i) {
            if (m_measureMove->hit.point && *m_measureMove->hit.point != i)
                continue;
            points[i].x += at.x - m_measureMove->last.x;
            points[i].y += at.y - m_measureMove->last.y;
        }
        m_measureMove->last = at;
        RenderView();
        return true;
    }
    if (!m_drawing || m_drawing->points.empty())
        return false;
    RenderView(); // the part still to place follows the mouse
    return true;
}

// The release of a drag that began a two-point tool places its second point there.
void CTavimoDlg::OnMeasureRelease(QPoint point) {
    m_measureMove.reset();
    if (m_drawing && m_drawing->points.size() == 1 && PointCount(m_drawing->kind) == 2 &&
        (point - m_measurePress).manhattanLength() >= kDragPlaces && OverViewport(point)) {
        m_drawing->points.push_back(ImagePointAt(point));
        FinishToolIfPlaced();
    }
}

void CTavimoDlg::FinishToolIfPlaced() {
    if (m_drawing->points.size() >= PointCount(m_drawing->kind)) {
        ShownMeasurements().push_back(std::move(*m_drawing));
        m_drawing.reset();
        unsetCursor();
    }
    RenderView();
}

void CTavimoDlg::DeleteMeasurement(size_t index) {
    std::vector<Measurement>& shown = ShownMeasurements();
    if (index < shown.size())
        shown.erase(shown.begin() + static_cast<ptrdiff_t>(index));
    RenderView();
}

void CTavimoDlg::DeleteAllMeasurements() {
    ShownMeasurements().clear();
    RenderView();
}

// The measurements of the image on display and the one being drawn (its next point at the
// mouse), each with its lines of text.
std::vector<DrawnMeasurement> CTavimoDlg::MeasurementsToDraw() const {
    std::vector<Measurement> all = Measurements();
    if (m_drawing && !m_drawing->points.empty()) {
        Measurement drawing = *m_drawing;
        if (m_probePoint && OverViewport(m_probePoint->toPoint()))
            drawing.points.push_back(ImagePointAt(m_probePoint->toPoint()));
        all.push_back(std::move(drawing));
    }
    std::vector<DrawnMeasurement> drawn;
    for (Measurement& measurement : all) {
        QStringList lines = MeasurementLines(measurement, m_info.pixelSize, m_image,
                                             m_info.exactValues.get(), m_info.hounsfieldUnits);
        drawn.push_back({std::move(measurement), std::move(lines)});
    }
    return drawn;
}
