// Reading aids beside the dialog's first controls: the window by a right-button drag, the mouse
// wheel over the viewport and Page Up/Down in the file list for frames and files, the value
// under the mouse on the status line, the file's own windows and its overlays by key.
#include "app/StatusLine.h"
#include "app/TavimoDlg.h"
#include "app/TrackBar.h"
#include "app/Viewport.h"
#include "browse/FolderTree.h"
#include "imaging/DicomLoader.h"

#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QTreeWidget>
#include <QWheelEvent>

#include <cstdlib>

namespace {

// Wheel movement of one notch, in eighths of a degree.
constexpr int kWheelStep = 120;

// A key a tree takes for itself: one that types a character (type-ahead search, + - * to open
// and close items) without Ctrl, Alt or Meta.
// The keys that move in a list, a tree or a slider.
bool MovesInAControl(int key) {
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

bool TreeTakesKey(const QKeyEvent& key) {
    const Qt::KeyboardModifiers commands = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    return !(key.modifiers() & commands) && !key.text().isEmpty() && key.text().at(0).isPrint();
}

} // namespace

void CTavimoDlg::OnRButtonDown(QPoint point) {
    if (OverViewport(point))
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
    if (m_drawing)
        return; // a measurement being drawn keeps the window
    if (delta.x() != 0)
        OnHScroll(CTrackBar::ThumbTrack, m_widthSlider->GetPos() + delta.x(), m_widthSlider);
    if (delta.y() != 0)
        OnHScroll(CTrackBar::ThumbTrack, m_levelSlider->GetPos() - delta.y(), m_levelSlider);
}

void CTavimoDlg::wheelEvent(QWheelEvent* event) {
    if (!OverViewport(event->position().toPoint())) {
        QDialog::wheelEvent(event);
        return;
    }
    OnMouseWheel(event->angleDelta().y());
    event->accept();
}

// Each notch away from the user steps back, each notch towards the user forward; fine wheels
// add up to whole notches.
void CTavimoDlg::OnMouseWheel(int angleDelta) {
    if (m_drawing)
        return; // a measurement being drawn keeps its image
    m_wheelRemainder += angleDelta;
    const int notches = m_wheelRemainder / kWheelStep;
    m_wheelRemainder -= notches * kWheelStep;
    for (int i = 0; i < std::abs(notches); ++i) {
        if (SteppingFrames())
            StepFrame(notches > 0 ? -1 : 1);
        else
            StepFile(notches > 0 ? -1 : 1);
    }
}

// The wheel and Page Up/Down step frames while the file on display holds several.
bool CTavimoDlg::SteppingFrames() const {
    return !m_framesPath.empty() && m_info.frameCount > 1;
}

// The next (step 1) or previous (step -1) frame; nothing beyond the first or the last.
void CTavimoDlg::StepFrame(int step) {
    if (m_requestedFrame && m_requestedPath != m_framesPath)
        return; // another file is on its way to the screen
    // From the frame last asked for, so that steps taken while a frame loads add up.
    const int frame = m_requestedFrame.value_or(m_info.frame) + step;
    if (frame >= 0 && frame < m_info.frameCount)
        ShowFrame(frame);
}

// Page Up and Page Down in the file list step frames of a multi-frame file; in a file of one
// frame they move in the list as usual.
bool CTavimoDlg::eventFilter(QObject* watched, QEvent* event) {
    // The trees keep the keys they take (type-ahead search, + and - to open and close) from the
    // viewer's keys, which act wherever the focus is elsewhere; Space alone plays the frames of
    // a multi-frame file from the trees too.
    if ((watched == m_fileTree || watched == m_folderTree) &&
        event->type() == QEvent::ShortcutOverride &&
        TreeTakesKey(*static_cast<QKeyEvent*>(event)) &&
        !(SteppingFrames() && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space)) {
        event->accept();
        return true;
    }
    if (watched == m_view && event->type() == QEvent::KeyPress && m_keysBeforeImage &&
        MovesInAControl(static_cast<QKeyEvent*>(event)->key())) {
        QCoreApplication::sendEvent(m_keysBeforeImage, event);
        return true;
    }
    if (watched == m_fileTree && event->type() == QEvent::KeyPress &&
        StopsAtSeriesEnd(static_cast<QKeyEvent*>(event)->key()))
        return true;
    if (watched == m_fileTree && event->type() == QEvent::KeyPress && SteppingFrames()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            StepFrame(key == Qt::Key_PageDown ? 1 : -1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A click on the image gives it the keyboard, so that the viewer's letter keys act after the
// reader picked a file in a tree; the keys that move in a list or a slider still go to the
// control that had the keyboard (eventFilter), as they did before the click.
void CTavimoDlg::TakeKeysToImage(QPoint point) {
    if (!OverViewport(point) || m_view->hasFocus())
        return;
    m_keysBeforeImage = QApplication::focusWidget();
    m_view->setFocus(Qt::MouseFocusReason);
}

void CTavimoDlg::leaveEvent(QEvent* event) {
    m_probePoint.reset();
    ShowProbe();
    QDialog::leaveEvent(event);
}

// The status line: the file on display, and while the mouse is over the image the pixel there:
// its modality value for a gray image (with the decimals its rescale gives), its red, green and
// blue for a colour one.
void CTavimoDlg::ShowProbe() {
    QString probe;
    std::optional<ImagePixel> pixel;
    if (m_probePoint) {
        const QPoint at = ToDevicePixel(*m_probePoint);
        pixel = Model().ImagePixelAt(at.x(), at.y(), Scale());
    }
    if (pixel && !m_colour.empty()) {
        const uint32_t rgb =
            *(m_colour.begin() + static_cast<ptrdiff_t>(pixel->row) * m_colour.m_nWidth +
              pixel->column);
        probe =
            ProbeColourText(pixel->column, pixel->row, Zentrel::CColourImage::Red(rgb),
                            Zentrel::CColourImage::Green(rgb), Zentrel::CColourImage::Blue(rgb));
    } else if (pixel && !m_image.empty()) {
        const size_t index = static_cast<size_t>(pixel->row) * m_image.m_nWidth + pixel->column;
        const ExactValues* exact = m_info.exactValues.get();
        const QString value = exact && index < exact->stored.size()
                                  ? QString::number(exact->At(index), 'f', exact->decimals)
                                  : QString::number(m_image[index] - kModalityOffset);
        probe = ProbeText(pixel->column, pixel->row, value, m_info.hounsfieldUnits);
    }
    m_statusText = StatusWithProbe(
        StatusWithScan(
            StatusWithWindow(StatusWithWindow(m_statusFile, WindowStatus()), CineStatus()),
            m_scanStatus),
        probe);
    m_status->setText(m_statusText);
}

// Which of the file's stored windows is on screen, where it stores several.
QString CTavimoDlg::WindowStatus() const {
    const int count = DefaultWindowCount(m_info);
    if (!m_defaultShown || count < 2 || m_image.empty())
        return {};
    const StoredWindow& shown = m_info.storedWindows[static_cast<size_t>(*m_defaultShown)];
    return WindowChoiceText(*m_defaultShown, count, QString::fromStdWString(shown.explanation));
}

void CTavimoDlg::ToggleOverlays() {
    m_showOverlays = !m_showOverlays;
    RenderView();
}

// The next (step 1) or previous (step -1) file of the list, as the Down and Up keys move there.
void CTavimoDlg::StepFile(int step) {
    QKeyEvent key(QEvent::KeyPress, step > 0 ? Qt::Key_Down : Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(m_fileTree, &key);
}
