#pragma once

#include <QImage>
#include <QWidget>

// The 514 x 514 viewport: a one-pixel black frame around the last composed 512 x 512 picture.
// It takes no mouse input, so the dialog receives the mouse over it.
class CViewport : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 514;

    explicit CViewport(QWidget* parent);

    // Shows picture from the next paint on; it stays until the next picture.
    void ShowPicture(const QImage& picture);
    const QImage& Picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_picture;
};
