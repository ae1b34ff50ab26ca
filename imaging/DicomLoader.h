#pragma once

#include "imaging/ColourImage.h"
#include "imaging/GrayImage.h"
#include "imaging/LoadResult.h"
#include "imaging/StudyInfo.h"

#include <cstdint>
#include <string>

// Images with more samples than this are refused before the toolkit allocates them.
constexpr int64_t kMaxImageSamples = int64_t{1} << 28;

// What the toolkit allocates to build the image of one frame: each of Rows x Columns x Samples per
// Pixel samples as its input value (the bytes of one stored sample, at least 2, since the gray
// image's samples replace them) and as its modality value (at most 4 bytes); for a colour image,
// the stored samples and, per pixel, the toolkit's RGB planes (at most 2 bytes a channel), its
// 8-bit output and the colour image (kColourBytesPerPixel). Frames that would take more are
// refused before the toolkit allocates them, so that no image takes the process past 2 GiB:
// 1.5 GiB, which a 16-bit image of kMaxImageSamples samples just fits.
constexpr int64_t kMaxFrameBytes = int64_t{3} << 29;
constexpr int64_t kColourBytesPerPixel = 3 * 2 + 3 + 4;

// Sample values are modality values (Hounsfield units for CT) plus this offset, clamped to
// 0..kMaxSample, so that the window presets' "sample - 1024" is in modality units.
constexpr int kModalityOffset = 1024;
constexpr int kMaxSample = 33791;

// Loads one frame (0-based) of the DICOM file at path, reading no more of the file than its
// header and that frame's pixel data. Fills info as soon as the file is read; fills image for a
// monochrome file, or colour for a colour one, only when the toolkit rendered the pixels, and
// leaves the other holder as it is; a frame beyond the file's frame count is not shown ("No
// such frame", nothing reported, the images untouched). Toolkit failures are written to the
// toolkit's console, failures the user must see go to the message box. The result says which
// of these happened, which holder was filled, and why the image is not shown when it is not.
LoadResult LoadDicomFrame(StudyInfo& info, const std::wstring& path,
                          Zentrel::CGrayImage<unsigned short>& image, Zentrel::CColourImage& colour,
                          int frame = 0);

// LoadDicomFrame as a yes or no: false when the load stops before the pixel data passed the
// conversion (the file was not read, or its pixel data could not be decompressed), true after.
// It fills image for monochrome files only; a colour file's pixels are not kept (its result is
// true and image stays as it was), so callers that show colour call LoadDicomFrame.
bool LoadDicomImage(StudyInfo& info, std::wstring path, Zentrel::CGrayImage<unsigned short>& image);
