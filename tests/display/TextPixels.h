#pragma once

#include <QImage>

// Whether picture pixel (x, y) belongs to a header text: a light text pixel (0xDDDDDD) or a
// black outline pixel next to one. Pictures compared against image pixels leave these out.
inline bool UnderText(const QImage& picture, int x, int y) {
    auto light = [&](int px, int py) {
        return picture.valid(px, py) && (picture.pixel(px, py) & 0xFFFFFF) == 0xDDDDDD;
    };
    if (light(x, y))
        return true;
    if ((picture.pixel(x, y) & 0xFFFFFF) != 0)
        return false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (light(x + dx, y + dy))
                return true;
    return false;
}
