#pragma once

#include "imaging/LoadResult.h"

#include <QString>

#include <string_view>

// The status line below the viewport says what is on screen, so that a user stepping through a
// folder never takes the image on display for the highlighted file. Every text it shows is
// composed here.

// A file on display: its name and its image size, as "IM-0001.dcm  512 × 512".
QString StatusLoaded(const QString& fileName, int width, int height);

// A file that was not read; the screen keeps what it showed: "notes.txt was not loaded: reason".
QString StatusNotLoaded(const QString& fileName, std::string_view reason);

// A file that was read but whose image cannot be shown; the screen shows its texts alone:
// "GH178.dcm has no image to show: reason".
QString StatusNoImage(const QString& fileName, std::string_view reason);

// The status line after loading fileName with result, width x height being the image on display.
QString StatusAfterLoad(const QString& fileName, const LoadResult& result, int width, int height);
