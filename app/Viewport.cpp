#include "app/Viewport.h"

#include <QPainter>

CViewport::CViewport(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The dialog gives it the keyboard on a click (not a tab stop).
    setFocusPolicy(Qt::ClickFocus);
    // Everything inside the frame is painted here; the dialog never needs to paint beneath.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CViewport::ShowPicture(const QImage& picture) {
    m_picture = picture;
    update(1, 1, width() - 2, height() - 2);
}

// The picture carries its device pixel ratio, so it is drawn pixel for pixel into the device
// pixels inside the frame, never scaled.
void CViewport::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(Qt::black);
    painter.drawRect(0, 0, width() - 1, height() - 1);
    if (m_picture.isNull()) {
        painter.fillRect(1, 1, width() - 2, height() - 2, palette().window());
        return;
    }
    if (m_picture.devicePixelRatio() != devicePixelRatio())
        emit scaleChanged();
    painter.drawImage(1, 1, m_picture);
}
