#pragma once

#include "display/ViewportModel.h"

#include <QImage>
#include <QWidget>

// The viewport: a one-pixel black frame around the last composed picture, which fills the
// drawing area inside it (512 x 512 at the dialog's default size) in device pixels. It takes no
// mouse input, so the dialog receives the mouse over it.
class CViewport : public QWidget {
    Q_OBJECT
public:
    explicit CViewport(QWidget* parent);

    // Shows picture from the next paint on; it stays until the next picture.
    void ShowPicture(const QImage& picture);
    const QImage& Picture() const { return m_picture; }
    // The drawing area inside the frame, in viewport pixels.
    ViewportSize DrawingArea() const { return {width() - 2, height() - 2}; }

signals:
    // The picture was composed for another device pixel ratio than the screen's, where the
    // window moved to a screen of another density: it needs composing again.
    void scaleChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};
