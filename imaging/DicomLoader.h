#pragma once

#include "imaging/GrayImage.h"
#include "imaging/LoadResult.h"
#include "imaging/StudyInfo.h"

#include <cstddef>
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
// header and that frame's pixel data, and gives all it found in one result: the outcome and its
// reason, the texts, the frame count and the frame's gray or colour image. The file is opened
// once, and the toolkit's work runs on a stack sized for the file's nesting. It shows and prints
// nothing, and no failure (an allocation included) ends the process: each is a result.
// reuse lends the memory of an earlier image, which a frame of the same kind and size is written
// over.
LoadResult LoadDicomFrame(const std::wstring& path, int frame = 0, CLoadedImage reuse = {});

// Does the largest part of the toolkit's one-time work of a process's first load ahead of it
// where the dictionary was not compiled in (CompiledDictionary.h): reads the data dictionary's
// text files named by DCMDICTPATH. A load does it itself when it is not done; calling this on the
// loading thread while the window is still being built takes that work off the way of the first
// image. Any thread.
void PrepareLoads();

// The stack the toolkit's work on a file gets, for the nesting depth the walk before it measured
// (DatasetExtent): a few MiB, however deep or large the file.
size_t LoaderStackBytes(int nestingDepth);

// LoadDicomFrame as a yes or no: false when the load stops before the pixel data passed the
// conversion (the file was not read, or its pixel data could not be decompressed), true after.
// It fills info once the file is read, and image for monochrome files only (a colour file's
// pixels are not kept: its result is true and image stays as it was).
bool LoadDicomImage(StudyInfo& info, std::wstring path, Zentrel::CGrayImage<unsigned short>& image);
