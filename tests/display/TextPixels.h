#pragma once

#include <QImage>

// Whether picture pixel (x, y) belongs to a header text: a light text pixel (0xDDDDDD) or a
// black outline pixel within outline pixels of one (1, or 2 on a picture at twice the density).
// Pictures compared against image pixels leave these out.
inline bool UnderText(const QImage& picture, int x, int y, int outline = 1) {
    auto light = [&](int px, int py) {
        return picture.valid(px, py) && (picture.pixel(px, py) & 0xFFFFFF) == 0xDDDDDD;
    };
    if (light(x, y))
        return true;
    if ((picture.pixel(x, y) & 0xFFFFFF) != 0)
        return false;
    for (int dy = -outline; dy <= outline; ++dy)
        for (int dx = -outline; dx <= outline; ++dx)
            if (light(x + dx, y + dy))
                return true;
    return false;
}
