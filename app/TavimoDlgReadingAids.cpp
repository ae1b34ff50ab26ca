// Reading aids beyond the described controls: the window by a right-button drag, the mouse
// wheel over the viewport.
#include "app/TavimoDlg.h"
#include "app/TrackBar.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QTreeWidget>
#include <QWheelEvent>

#include <cstdlib>

namespace {

// Wheel movement of one notch, in eighths of a degree.
constexpr int kWheelStep = 120;

} // namespace

void CTavimoDlg::OnRButtonDown(QPoint point) {
    const QPoint at = ToViewport(point);
    if (CViewportModel::OnViewport(at.x(), at.y()))
        m_windowDrag = WindowDrag{point};
}

// A right click without movement over the viewport opens the menu with About there.
void CTavimoDlg::OnRButtonUp(QPoint globalPoint) {
    if (!m_windowDrag)
        return;
    const bool moved = m_windowDrag->moved;
    m_windowDrag.reset();
    if (!moved)
        ShowAboutMenu(globalPoint);
}

// Horizontal movement changes the width, vertical movement the level, one unit per pixel (up
// raises the level), through the sliders' own path: the edits follow, "User Defined" is
// selected and the picture is drawn anew.
void CTavimoDlg::OnWindowDrag(QPoint point) {
    if (!m_windowDrag || point == m_windowDrag->last)
        return;
    const QPoint delta = point - m_windowDrag->last;
    m_windowDrag->last = point;
    m_windowDrag->moved = true;
    if (delta.x() != 0)
        OnHScroll(CTrackBar::ThumbTrack, m_widthSlider->GetPos() + delta.x(), m_widthSlider);
    if (delta.y() != 0)
        OnHScroll(CTrackBar::ThumbTrack, m_levelSlider->GetPos() - delta.y(), m_levelSlider);
}

void CTavimoDlg::wheelEvent(QWheelEvent* event) {
    const QPoint at = ToViewport(event->position().toPoint());
    if (!CViewportModel::OnViewport(at.x(), at.y())) {
        QDialog::wheelEvent(event);
        return;
    }
    OnMouseWheel(event->angleDelta().y());
    event->accept();
}

// Each notch away from the user steps back, each notch towards the user forward; fine wheels
// add up to whole notches.
void CTavimoDlg::OnMouseWheel(int angleDelta) {
    m_wheelRemainder += angleDelta;
    const int notches = m_wheelRemainder / kWheelStep;
    m_wheelRemainder -= notches * kWheelStep;
    for (int i = 0; i < std::abs(notches); ++i)
        StepFile(notches > 0 ? -1 : 1);
}

// The next (step 1) or previous (step -1) file of the list, as the Down and Up keys move there.
void CTavimoDlg::StepFile(int step) {
    QKeyEvent key(QEvent::KeyPress, step > 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(m_fileTree, &key);
}
