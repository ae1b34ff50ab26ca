#pragma once

#include <QFont>
#include <QRect>

// Converts dialog-template rectangles to pixels the way the Windows dialog manager does: one
// horizontal unit is a quarter of the font's average character width, one vertical unit an
// eighth of its character height.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);

    // x, y, width, height in dialog units to a pixel rectangle.
    QRect ToPixels(int x, int y, int width, int height) const;

private:
    int m_baseWidth;
    int m_baseHeight;
};
