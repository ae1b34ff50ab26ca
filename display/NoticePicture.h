#pragma once

#include <QFont>
#include <QImage>
#include <QString>

// The viewport's picture when the highlighted file's image is not shown: black, with text (the
// file's name and why) centred in it, wrapped at word boundaries, so that no image of another
// file stands under this file's name.
QImage NoticePicture(const QFont& font, int size, const QString& text);
