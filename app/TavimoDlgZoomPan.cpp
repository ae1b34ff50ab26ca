// Zoom, pan and turn: the zoom edit and its up-down control, dragging the image with the left
// mouse button, fitting the image by a double click, and the keys that rotate, flip and invert
// it. The geometry is the viewport model's.
#include "app/TavimoDlg.h"
#include "app/Viewport.h"
#include "display/ViewportModel.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QShortcut>

// The pan stays as the last drag left it; drawing clamps it to the new zoom.
// A zoom still being typed (an empty edit) changes nothing.
void CTavimoDlg::OnZoomEditChange() {
    if (IsNumberBeingTyped(m_zoomEdit->text()))
        return;
    UpdateData(true, CDataExchange::Typing::InProgress);
    RenderView();
}

CViewportModel CTavimoDlg::Model() const {
    return CViewportModel(ImageWidth(), ImageHeight(), m_zoom, m_panX, m_panY,
                          m_view->DrawingArea(), m_transform);
}

// [ and ] turn the image a quarter turn anticlockwise and clockwise, H and V flip it left to
// right and top to bottom, N inverts the gray scale. An edit with the focus keeps these keys.
void CTavimoDlg::ConnectTransformKeys() {
    const struct {
        Qt::Key key;
        ViewTransform (*turn)(const ViewTransform&);
    } keys[] = {
        {Qt::Key_BracketLeft, [](const ViewTransform& t) { return t.Rotated(-1); }},
        {Qt::Key_BracketRight, [](const ViewTransform& t) { return t.Rotated(1); }},
        {Qt::Key_H, [](const ViewTransform& t) { return t.FlippedHorizontally(); }},
        {Qt::Key_V, [](const ViewTransform& t) { return t.FlippedVertically(); }},
        {Qt::Key_N, [](const ViewTransform& t) { return t.Inverted(); }},
    };
    for (const auto& entry : keys)
        connect(new QShortcut(QKeySequence(entry.key), this), &QShortcut::activated, this,
                [this, turn = entry.turn] { Turn(turn(m_transform)); });
}

// The pan is kept, clamped where it is drawn to the turned image's limits.
void CTavimoDlg::Turn(const ViewTransform& transform) {
    if (m_exchange.Running())
        return;
    m_transform = transform;
    RenderView();
}

QPoint CTavimoDlg::ToViewport(QPoint point) const {
    return point - m_view->geometry().topLeft() - QPoint(1, 1);
}

void CTavimoDlg::mousePressEvent(QMouseEvent* event) {
    TakeKeysToImage(event->position().toPoint());
    if (event->button() == Qt::LeftButton && !OnMeasurePress(event->position().toPoint()))
        OnLButtonDown(event->position().toPoint());
    else if (event->button() == Qt::RightButton)
        OnRButtonDown(event->position().toPoint());
    QDialog::mousePressEvent(event);
}

// Not the base class's handler, which would take the second click as another press.
void CTavimoDlg::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonDblClk(event->position().toPoint());
}

void CTavimoDlg::mouseReleaseEvent(QMouseEvent* event) {
    // The dialog took the press, so it receives the release wherever it happens: a release
    // outside the window ends the drag as well.
    if (event->button() == Qt::LeftButton) {
        OnLButtonUp();
        OnMeasureRelease(event->position().toPoint());
    } else if (event->button() == Qt::RightButton)
        OnRButtonUp(event->globalPosition().toPoint());
    QDialog::mouseReleaseEvent(event);
}

void CTavimoDlg::mouseMoveEvent(QMouseEvent* event) {
    // A release that never reached the dialog (a message box took the mouse meanwhile) ends
    // the drag as well: no move pans without the button held.
    if (m_dragging && !(event->buttons() & Qt::LeftButton))
        OnLButtonUp();
    if (m_windowDrag && !(event->buttons() & Qt::RightButton))
        m_windowDrag.reset();
    OnMouseMove(event->position().toPoint());
    OnWindowDrag(event->position().toPoint());
    m_probePoint = event->position();
    if (!OnMeasureMove(event->position().toPoint()))
        ShowProbe();
    UpdateCursor();
    QDialog::mouseMoveEvent(event);
}

void CTavimoDlg::OnLButtonDown(QPoint point) {
    if (OverViewport(point) && Model().CanDrag()) {
        SetDragCursor(true);
        m_dragging = true;
        m_dragLast = point;
    }
}

void CTavimoDlg::OnLButtonUp() {
    if (m_dragging) {
        m_dragging = false;
        SetDragCursor(false);
    }
}

void CTavimoDlg::OnMouseMove(QPoint point) {
    if (!m_dragging)
        return;
    const bool inside = OverViewport(point);
    SetDragCursor(inside);
    if (!inside)
        return;
    const CViewportModel model = Model();
    m_panX = model.DraggedPanX(point.x() - m_dragLast.x());
    m_panY = model.DraggedPanY(point.y() - m_dragLast.y());
    m_dragLast = point;
    RenderView();
}

// The hand shows while a drag is on and the pointer is over the viewport; elsewhere the arrow.
void CTavimoDlg::SetDragCursor(bool inside) {
    if (inside)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
}

// While a load runs past its delay, the busy cursor shows over the viewport; a drag keeps its
// own cursor.
void CTavimoDlg::UpdateCursor() {
    if (m_dragging || m_drawing)
        return;
    if (m_showBusy && OverViewport(mapFromGlobal(QCursor::pos())))
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// The largest zoom at which the whole image fits, shown from its top-left corner.
void CTavimoDlg::OnLButtonDblClk(QPoint point) {
    if (ImageWidth() <= 0 || !OverViewport(point) || m_drawing)
        return;
    m_zoom = CViewportModel::FitZoom(DisplayedWidth(), DisplayedHeight(), m_view->DrawingArea());
    m_panX = 0;
    m_panY = 0;
    UpdateData(false);
    RenderView();
}
