#pragma once

#include "imaging/SeriesGrouping.h"

#include <string>
#include <vector>

// Reads what the series list needs from each file of paths: its header up to the pixel data,
// never the pixel data itself. Each file is opened once and walked first as a load walks it,
// and the toolkit's parse runs on the load's worker, so a hostile file costs what it costs a
// load and no more. The files are read in one turn of the worker (a load asked for meanwhile
// waits for them all), which saves two thread switches a file. A file that is not read gives
// Kind::NotDicom.
std::vector<SliceHeader> ReadSliceHeaders(const std::vector<std::wstring>& paths);
SliceHeader ReadSliceHeader(const std::wstring& path);
