#pragma once

#include "imaging/ExactValues.h"
#include "imaging/GrayImage.h"

#include <dcmtk/dcmdata/dcdatset.h>

#include <memory>
#include <optional>

class DicomImage;

// A rescale whose modality values have decimals, which the toolkit's image would cut to whole
// numbers.
struct FractionalRescale {
    double slope = 1.0;
    double intercept = 0.0;
    int decimals = 0;
};

// The frame's rescale (at the top level, after UseFrameRescale) when its slope or intercept is
// not whole, for a monochrome image without a Modality LUT that is not an X-ray angiography or
// fluoroscopy image. It is then taken out of the dataset in memory (slope 1, intercept 0; the
// file is not touched), so that the toolkit's image of the frame holds the stored values and
// RescaleFrame applies the rescale. Nothing for any other frame, which is left as it is.
std::optional<FractionalRescale> TakeFractionalRescale(DcmDataset& dataset);

// Whether a sample of image sits at an end of the samples' range (0 or kMaxSample): only such a
// sample may stand for a value beyond what the samples hold.
bool SamplesAtAnEnd(const Zentrel::CGrayImage<unsigned short>& image);

// Where some of the modality values exact gives lie beyond what the samples hold
// (-1024..32767), fills image (one sample per value) again with their span spread over the
// samples and sets exact's scale: the lowest value at sample 0, one sample a unit where the span
// fits (whole values stay exact), otherwise a step of span / kMaxSample. False, and both
// untouched, where every value fits.
bool SpreadBeyondSamples(ExactValues& exact, Zentrel::CGrayImage<unsigned short>& image);

// Fills image from the stored values that the toolkit's image holds, each rescaled and cut to a
// whole number as the toolkit cuts it (spread over the samples where values lie beyond them), and
// returns those stored values with the rescale. Null, and image untouched, when the toolkit holds
// no values for the whole frame.
std::shared_ptr<const ExactValues> RescaleFrame(const DicomImage& dicom,
                                                const FractionalRescale& rescale,
                                                Zentrel::CGrayImage<unsigned short>& image);

// The modality values of the frame the toolkit's image was built for, when image (filled from
// it) holds a sample clamped to 0 or kMaxSample, which may stand for a value beyond the samples'
// range (below -1024, above 32767). Where one does, image is filled again with the frame's span
// spread over the samples (the values' scale), and the value under the mouse, the measurements
// and the renderer's modality values come from the values returned. Null, and image untouched,
// when no value lies beyond that range, or the toolkit holds no values.
std::shared_ptr<const ExactValues> ValuesBeyondSamples(const DicomImage& dicom,
                                                       Zentrel::CGrayImage<unsigned short>& image);
