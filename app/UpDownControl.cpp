/*
 * Steps the number in a line edit: the two arrow buttons and the edit's Up and Down keys, caught
 * by an event filter, all end in Step, which writes the new text.
 */
#include "app/UpDownControl.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

CUpDownControl::CUpDownControl(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (auto [arrow, delta] : {std::pair{Qt::UpArrow, 1}, {Qt::DownArrow, -1}}) {
        auto* button = new QToolButton(this);
        button->setArrowType(arrow);
        button->setAutoRepeat(true);
        // A click on an arrow leaves the keyboard focus where it was, such as in the buddy.
        button->setFocusPolicy(Qt::NoFocus);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        connect(button, &QToolButton::clicked, this, [this, d = delta] { Step(d); });
        layout->addWidget(button);
    }
}

// Needed before the first step, since Step reads and writes the buddy's text.
void CUpDownControl::SetBuddy(QLineEdit* buddy) {
    m_buddy = buddy;
    m_buddy->installEventFilter(this);
}

void CUpDownControl::SetRange(int low, int high) {
    m_low = low;
    m_high = high;
    // Only the position is pulled into the new range; the buddy's text stays until the next step.
    m_position = std::clamp(m_position, std::min(low, high), std::max(low, high));
}

void CUpDownControl::Step(int delta) {
    // The buddy's number is where the step starts, when its whole text is a number within the
    // range; other text leaves the step to start from the control's own position.
    bool isNumber = false;
    const int shown = m_buddy->text().trimmed().toInt(&isNumber);
    // With the range 0 to 100 and position 40, a shown 60 steps up to 61, while 150 or an empty
    // edit steps to 41.
    if (isNumber && shown >= std::min(m_low, m_high) && shown <= std::max(m_low, m_high))
        m_position = shown;
    m_position = std::clamp(m_position + delta, m_low, m_high);
    const QString text = QString::number(m_position);
    // At an end of the range the text can be the same already; setting it again would clear the
    // edit's undo history.
    if (m_buddy->text() != text)
        m_buddy->setText(text);
}

bool CUpDownControl::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_buddy && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            Step(key == Qt::Key_Up ? 1 : -1);
            // The key stops here, so the edit does not act on it as well.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
