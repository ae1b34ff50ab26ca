#pragma once

#include "imaging/LoadResult.h"

#include <QImage>

// The series list's small picture of a loaded frame: a gray image drawn at the file's default
// window ("Default": its first stored window, else its table, else the span of its values), a
// colour image as it is, scaled smoothly to fit size x size. A null image when the load shows
// nothing. Any thread may call it.
QImage MakeThumbnail(const LoadResult& result, int size);
