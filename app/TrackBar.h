#pragma once

#include <QSlider>

// A horizontal slider that reports its movements as scroll codes, after moving its thumb:
// 0 and 1 line left and right, 2 and 3 page left and right, 4 thumb released, 5 thumb
// dragged, 6 to the start, 7 to the end. Keys act as on a track bar: Left and Up step back,
// Right and Down forward, Page Up a page back, Page Down a page forward, Home and End to the
// ends.
class CTrackBar : public QSlider {
    Q_OBJECT
public:
    enum Code {
        LineUp = 0,
        LineDown = 1,
        PageUp = 2,
        PageDown = 3,
        ThumbPosition = 4,
        ThumbTrack = 5,
        Top = 6,
        Bottom = 7,
    };

    explicit CTrackBar(QWidget* parent);

    int GetPos() const { return sliderPosition(); }
    // Moves the thumb from code; no scroll code is reported.
    void SetPos(int position);

signals:
    void scrolled(int code, int position);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void OnAction(int action);
};
