// Zoom and pan: the zoom edit and its up-down control, dragging the image with the left mouse
// button, and fitting the image by a double click. The geometry is the viewport model's.
#include "app/TavimoDlg.h"
#include "app/Viewport.h"
#include "display/ViewportModel.h"

#include <QLineEdit>
#include <QMouseEvent>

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
                          m_view->DrawingArea());
}

QPoint CTavimoDlg::ToViewport(QPoint point) const {
    return point - m_view->geometry().topLeft() - QPoint(1, 1);
}

void CTavimoDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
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
    if (event->button() == Qt::LeftButton)
        OnLButtonUp();
    else if (event->button() == Qt::RightButton)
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
    if (m_dragging)
        return;
    if (m_showBusy && OverViewport(mapFromGlobal(QCursor::pos())))
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// The largest zoom at which the whole image fits, shown from its top-left corner.
void CTavimoDlg::OnLButtonDblClk(QPoint point) {
    if (ImageWidth() <= 0 || !OverViewport(point))
        return;
    m_zoom = CViewportModel::FitZoom(ImageWidth(), ImageHeight(), m_view->DrawingArea());
    m_panX = 0;
    m_panY = 0;
    UpdateData(false);
    RenderView();
}
