// The dialog's size: its layout at any size (DialogLayout), full screen, and the viewport's
// picture composed again whenever its size or its screen's density changes.
#include "app/TavimoDlg.h"
#include "app/Viewport.h"
#include "browse/FolderTree.h"
#include "display/NoticePicture.h"

#include <QLabel>
#include <QScreen>
#include <QShortcut>
#include <QTreeWidget>

#include <cmath>

// Lays the dialog out at its default size, centred on its screen, and lets it grow from there.
void CTavimoDlg::LayOut() {
    int controlsRight = 0;
    for (const QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (child != m_view && child != m_status)
            controlsRight = std::max(controlsRight, child->geometry().right() + 1);
    // The controls along the top keep the margin the folder tree keeps on the left.
    m_layout = LayoutTemplate{.view = m_view->geometry().topLeft(),
                              .statusX = m_status->x(),
                              .statusHeight = m_status->height(),
                              .folderTree = m_folderTree->geometry(),
                              .controlsRight = controlsRight + m_folderTree->x()};
    setMinimumSize(MinimumClientSize(*m_layout));
    resize(DefaultClientSize(*m_layout));
    ApplyLayout();
    if (const QScreen* screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void CTavimoDlg::ApplyLayout() {
    if (!m_layout)
        return;
    const DialogLayout layout = LayOutDialog(*m_layout, size());
    m_view->setGeometry(layout.view);
    m_status->setGeometry(layout.status);
    m_folderTree->setGeometry(layout.folderTree);
    m_fileTree->setGeometry(layout.fileTree);
}

void CTavimoDlg::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const QSize before = m_view->size();
    ApplyLayout();
    if (m_view->size() != before)
        RefreshViewport();
}

void CTavimoDlg::ConnectScreenKeys() {
    connect(new QShortcut(QKeySequence(Qt::Key_F11), this), &QShortcut::activated, this,
            &CTavimoDlg::ToggleFullScreen);
    connect(m_view, &CViewport::scaleChanged, this, &CTavimoDlg::RefreshViewport,
            Qt::QueuedConnection);
}

// The controls stay beside the viewport, which takes the rest of the screen.
void CTavimoDlg::ToggleFullScreen() {
    setWindowState(windowState() ^ Qt::WindowFullScreen);
}

void CTavimoDlg::RefreshViewport() {
    if (m_fileRead)
        RenderView();
    else if (!m_notice.isEmpty())
        ShowNoticePicture();
}

void CTavimoDlg::ShowNoticePicture() {
    m_view->ShowPicture(NoticePicture(font(), m_view->DrawingArea(), Scale(), m_notice));
}

// Device pixels per viewport pixel on the viewport's screen.
double CTavimoDlg::Scale() const {
    return m_view->devicePixelRatio();
}

QPoint CTavimoDlg::ToDevicePixel(QPointF point) const {
    const QPointF at = (point - QPointF(m_view->geometry().topLeft() + QPoint(1, 1))) * Scale();
    return {static_cast<int>(std::floor(at.x())), static_cast<int>(std::floor(at.y()))};
}

bool CTavimoDlg::OverViewport(QPoint point) const {
    const QPoint at = ToViewport(point);
    return Model().OnViewport(at.x(), at.y());
}
