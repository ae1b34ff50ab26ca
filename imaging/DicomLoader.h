#pragma once

#include "imaging/GrayImage.h"
#include "imaging/LoadResult.h"
#include "imaging/StudyInfo.h"

#include <cstdint>
#include <string>

// Images with more samples than this are refused before the toolkit allocates them.
constexpr int64_t kMaxImageSamples = int64_t{1} << 28;

// Sample values are modality values (Hounsfield units for CT) plus this offset, clamped to
// 0..kMaxSample, so that the window presets' "sample - 1024" is in modality units.
constexpr int kModalityOffset = 1024;
constexpr int kMaxSample = 33791;

// Loads the first frame of the DICOM file at path. Fills info as soon as the file is read,
// and image only when the toolkit rendered the pixels. Toolkit failures are written to the
// toolkit's console, failures the user must see go to the message box. The result says which
// of these happened, and why the image is not shown when it is not.
LoadResult LoadDicomFrame(StudyInfo& info, const std::wstring& path,
                          Zentrel::CGrayImage<unsigned short>& image);

// LoadDicomFrame as a yes or no: false when the load stops before the pixel data passed the
// conversion (the file was not read, or its pixel data could not be decompressed), true after.
bool LoadDicomImage(StudyInfo& info, std::wstring path, Zentrel::CGrayImage<unsigned short>& image);
