#pragma once

#include "imaging/ExactValues.h"
#include "imaging/OverlayBitmap.h"
#include "imaging/StoredWindow.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Where the size of a pixel that measurements use comes from: Pixel Spacing (in the patient),
// Imager Pixel Spacing alone (at the detector, without the magnification), or nothing (pixels).
enum class SpacingBasis { Pixels, PixelSpacing, Detector };

// The size of a pixel in mm: row is the distance between the centres of adjacent rows (a
// pixel's height), column that between adjacent columns (its width); both 0 for Pixels.
struct PixelSize {
    double row = 0.0;
    double column = 0.0;
    SpacingBasis basis = SpacingBasis::Pixels;
    bool operator==(const PixelSize&) const = default;
};

// The header values of the current file that the viewer draws next to the pixels.
struct StudyInfo {
    int16_t windowCenter = 0;
    int16_t windowWidth = 0;
    double pixelSpacing = 0.0;
    // Both spacings and their basis, for measurements (per frame in enhanced files).
    PixelSize pixelSize;
    std::wstring patientName;
    std::wstring patientId;
    std::wstring patientBirthDate;
    std::wstring patientSex;
    std::wstring studyDate;
    std::wstring acquisitionTime;
    std::wstring seriesDescription;
    // Image Orientation (Patient): the direction cosines of the rows, then of the columns, in
    // the patient's axes (x towards the patient's left, y to the back, z to the head), when the
    // file holds six finite values.
    std::optional<std::array<double, 6>> imageOrientation;
    // Patient Orientation: the patient directions of the rows and of the columns as the file
    // writes them ("L", "F", "AL", ...), empty unless it holds both.
    std::wstring rowDirection;
    std::wstring columnDirection;
    // The transfer syntax of the file, by name (not drawn: the renderer's --info prints it).
    std::string transferSyntax;

    // The frame on display (0-based) and the frames the file holds.
    int frame = 0;
    int frameCount = 1;
    // The frames per second the file states for playing its frames: 1000 / Frame Time, else
    // 1000 / the mean of Frame Time Vector's times, else Cine Rate, else Recommended Display
    // Frame Rate; 0 when it states none of them.
    double frameRate = 0.0;
    // The modality values are Hounsfield units: a CT image with a rescale whose type is "HU" or
    // not given.
    bool hounsfieldUnits = false;
    // The windows the file stores for the frame on display, in the order "Default" offers them.
    std::vector<StoredWindow> storedWindows;
    // The overlay planes drawn over the frame on display.
    OverlayBitmap overlays;
    // The exact modality values of the frame on display, where the rescale gives them decimals.
    std::shared_ptr<const ExactValues> exactValues;

    bool operator==(const StudyInfo&) const = default;
};
