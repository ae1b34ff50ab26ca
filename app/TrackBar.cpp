/*
 * Turns QSlider's actions into scroll codes: a key or a drag moves the thumb and reaches OnAction,
 * which emits the matching code, and a handler may still correct the position through SetPos
 * before it becomes the value.
 */
#include "app/TrackBar.h"

#include <QKeyEvent>
#include <QSignalBlocker>

#include <utility>

CTrackBar::CTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setTickPosition(QSlider::NoTicks);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QAbstractSlider::actionTriggered, this, &CTrackBar::OnAction);
    // A release triggers no slider action, so it is reported here and not through OnAction.
    connect(this, &QAbstractSlider::sliderReleased, this,
            [this] { emit scrolled(ThumbPosition, sliderPosition()); });
}

void CTrackBar::SetPos(int position) {
    // Handlers of scrolled call this; blocked signals keep the move from being reported as another
    // scroll.
    const QSignalBlocker quiet(this);
    setValue(position);
    setSliderPosition(value());
}

// QSlider itself would raise the value on Up and Page Up; here both lower it.
void CTrackBar::keyPressEvent(QKeyEvent* event) {
    SliderAction action = SliderNoAction;
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
        action = SliderSingleStepSub;
        break;
    case Qt::Key_Right:
    case Qt::Key_Down:
        action = SliderSingleStepAdd;
        break;
    case Qt::Key_PageUp:
        action = SliderPageStepSub;
        break;
    case Qt::Key_PageDown:
        action = SliderPageStepAdd;
        break;
    case Qt::Key_Home:
        action = SliderToMinimum;
        break;
    case Qt::Key_End:
        action = SliderToMaximum;
        break;
    default:
        QSlider::keyPressEvent(event);
        return;
    }
    triggerAction(action);
    event->accept();
}

void CTrackBar::OnAction(int action) {
    // The thumb has moved already (sliderPosition); the value follows when this returns.
    static constexpr std::pair<int, Code> kCodes[] = {
        {SliderSingleStepSub, LineUp}, {SliderSingleStepAdd, LineDown}, {SliderPageStepSub, PageUp},
        {SliderPageStepAdd, PageDown}, {SliderMove, ThumbTrack},        {SliderToMinimum, Top},
        {SliderToMaximum, Bottom},
    };
    // With a single step of 1, Right at 10 reports LineDown with 11; a handler that calls
    // SetPos(12) leaves the value at 12.
    for (const auto& [sliderAction, code] : kCodes)
        if (action == sliderAction)
            emit scrolled(code, sliderPosition());
}
