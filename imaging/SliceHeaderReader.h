#pragma once

#include "imaging/SeriesGrouping.h"

#include <string>

// Reads what the series list needs from the file at path: its header up to the pixel data,
// never the pixel data itself. The file is opened once and walked first as a load walks it, and
// the toolkit's parse runs on the load's worker, so a hostile file costs what it costs a load
// and no more. A file that is not read gives Kind::NotDicom.
SliceHeader ReadSliceHeader(const std::wstring& path);
