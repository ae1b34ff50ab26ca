#pragma once

#include "imaging/SeriesGrouping.h"

#include <ostream>
#include <string>

// tavimo-render --series: the grouping of a folder or a DICOMDIR as text, one block per series
// (its study and series UIDs, modality, number, description and image count, then its files in
// body order, one per line, relative to the folder; "missing: " before a file the DICOMDIR names
// but the disc lacks), blocks parted by an empty line, then the files that are not images.
// Returns the exit status: 0, or 73 when out cannot be written (with a line on standard error).
int WriteSeriesReport(const Grouping& grouping, std::ostream& out);

// Scans path (a folder or a DICOMDIR) as the viewer's file list does and writes its report to
// out. Returns the exit status: 0, 1 for a path that is neither (with a line on standard error),
// 73 when out cannot be written.
int PrintSeries(const std::string& path, std::ostream& out);
