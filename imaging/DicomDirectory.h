#pragma once

#include "imaging/SeriesGrouping.h"

#include <optional>
#include <string>

// Whether name is a DICOMDIR's, in any letter case ("DICOMDIR", "dicomdir").
bool IsDicomDirectoryName(const std::wstring& name);

// The images that the DICOMDIR at path names, grouped by patient, study and series from its
// records alone, without opening the images. Each file ID ("DICOM\ST000\IM000") is found below
// the DICOMDIR's folder whatever its letter case; an image that is not there is listed as
// missing. Nothing when the DICOMDIR cannot be read or names no image: the caller reads the
// folders instead. The DICOMDIR is walked before the toolkit reads it, as a load walks a file,
// and is never written.
std::optional<Grouping> ReadDicomDirectory(const std::wstring& path);
