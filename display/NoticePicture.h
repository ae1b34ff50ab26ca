#pragma once

#include "display/ViewportModel.h"

#include <QFont>
#include <QImage>
#include <QString>

// The viewport's picture when the highlighted file's image is not shown: black, with text (the
// file's name and why) centred in it, wrapped at word boundaries, so that no image of another
// file stands under this file's name. The picture has the viewport's size in device pixels and
// carries scale as its device pixel ratio, so the text is drawn at the screen's resolution.
QImage NoticePicture(const QFont& font, ViewportSize size, double scale, const QString& text);
