#pragma once

#include <QWidget>

class QLineEdit;

// A small up-down control beside a buddy edit: each step takes the number the buddy shows,
// moves it by one within the range and writes it back as the buddy's text, which the buddy then
// reports as a change of its own. The Up and Down keys in the buddy step it too.
class CUpDownControl : public QWidget {
    Q_OBJECT
public:
    explicit CUpDownControl(QWidget* parent);

    void SetBuddy(QLineEdit* buddy);
    void SetRange(int low, int high);

    // Steps by delta (+1 up, -1 down).
    void Step(int delta);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_buddy = nullptr;
    int m_low = 0;
    int m_high = 100;
    int m_position = 0;
};
