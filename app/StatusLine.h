#pragma once

#include "imaging/LoadResult.h"

#include <QString>

#include <cstddef>
#include <string_view>

// The status line below the viewport says what is on screen, so that a user stepping through a
// folder never takes the image on display for the highlighted file. Every text it shows is
// composed here.

// A file on display: its name and its image size, as "IM-0001.dcm  512 × 512".
QString StatusLoaded(const QString& fileName, int width, int height);

// A file whose image is not shown, and why, in a user's words: "notes.txt is not a DICOM file".
QString StatusNotShown(const QString& fileName, std::string_view reason);

// The status line after loading fileName with result.
QString StatusAfterLoad(const QString& fileName, const LoadResult& result);

// The image pixel under the mouse, added to the status line after the file: its column and row
// and the modality value there, in Hounsfield units where hounsfield says so:
// "column 120, row 45: -700 HU".
QString ProbeText(int column, int row, const QString& value, bool hounsfield);

// The colour pixel under the mouse: "column 120, row 45: R 255 G 128 B 0".
QString ProbeColourText(int column, int row, int red, int green, int blue);

// Which of several windows a file stores is on screen (index from 0), with the file's
// explanation where it has one: "window 2 of 3: HARDER".
QString WindowChoiceText(int index, int count, const QString& explanation);

// The status line of a file with the stored window on screen, where the file has several.
QString StatusWithWindow(const QString& fileStatus, const QString& window);

// Cine of the file on display: its rate and the frames skipped since it began to play,
// "playing at 30 frames/s, 2 skipped" ("paused at ..." when paused; no count while none).
QString CineText(double rate, bool playing, long long skipped);

// A folder's scan for its series: "Reading 340 of 1,200 files".
QString ScanProgressText(size_t read, size_t total);

// The status line with a scan's progress after what it says of the file on display.
QString StatusWithScan(const QString& fileStatus, const QString& progress);

// The status line of a file with the pixel under the mouse.
QString StatusWithProbe(const QString& fileStatus, const QString& probe);
