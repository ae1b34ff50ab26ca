// Zoom and pan: the zoom edit and its up-down control, and dragging the image with the left
// mouse button.
#include "app/TavimoDlg.h"
#include "app/Viewport.h"
#include "display/PanLimits.h"

#include <QMouseEvent>

void CTavimoDlg::OnZoomEditChange() {
    UpdateData(true);
    ClampPanToImage();
    RenderView();
}

void CTavimoDlg::ClampPanToImage() {
    m_panX = ::ClampPanToImage(m_panX, ZoomedSize(m_zoom, ImageWidth()));
    m_panY = ::ClampPanToImage(m_panY, ZoomedSize(m_zoom, ImageHeight()));
}

void CTavimoDlg::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        OnLButtonDown(event->position().toPoint());
    QDialog::mousePressEvent(event);
}

void CTavimoDlg::mouseReleaseEvent(QMouseEvent* event) {
    // The dialog took the press, so it receives the release wherever it happens: a release
    // outside the window ends the drag as well.
    if (event->button() == Qt::LeftButton)
        OnLButtonUp();
    QDialog::mouseReleaseEvent(event);
}

void CTavimoDlg::mouseMoveEvent(QMouseEvent* event) {
    // A release that never reached the dialog (a message box took the mouse meanwhile) ends
    // the drag as well: no move pans without the button held.
    if (m_dragging && !(event->buttons() & Qt::LeftButton))
        OnLButtonUp();
    OnMouseMove(event->position().toPoint());
    QDialog::mouseMoveEvent(event);
}

void CTavimoDlg::OnLButtonDown(QPoint point) {
    const bool exceeds = ZoomedSize(m_zoom, ImageWidth()) > kViewportSize ||
                         ZoomedSize(m_zoom, ImageHeight()) > kViewportSize;
    if (m_view->geometry().contains(point) && exceeds) {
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
    const bool inside = m_view->geometry().contains(point);
    SetDragCursor(inside);
    if (!inside)
        return;
    m_panX = ClampPanStep(m_panX + point.x() - m_dragLast.x(), ZoomedSize(m_zoom, ImageWidth()));
    m_panY = ClampPanStep(m_panY + point.y() - m_dragLast.y(), ZoomedSize(m_zoom, ImageHeight()));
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
