#pragma once

#include "imaging/StudyInfo.h"

#include <QPoint>
#include <QString>

#include <array>

// One line drawn over the image; the position is the text's top-left corner in the viewport.
struct OverlayText {
    QPoint position;
    QString text;
};

// The ten header lines and the two side markers, at fixed viewport positions. The level and
// width lines show the file's own window, not the one in use.
std::array<OverlayText, 12> OverlayTexts(const StudyInfo& info);
