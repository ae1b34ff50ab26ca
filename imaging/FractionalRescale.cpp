/*
 * Keeps modality values exact where the gray image's whole-number samples would lose them. One
 * path takes a fractional rescale out of the dataset before the toolkit builds its image, then
 * RescaleFrame applies it to the stored values of that image. The other, ValuesBeyondSamples,
 * starts from an image already filled and acts only where samples sit at an end of their range.
 * Both keep the stored values in an ExactValues and end in SpreadBeyondSamples, which refills the
 * image and sets the scale where values do not fit.
 */
#include "imaging/FractionalRescale.h"

#include "imaging/FrameRescale.h"
#include "imaging/GraySamples.h"
#include "imaging/InterValues.h"
#include "imaging/SampleRange.h"

#include <dcmtk/dcmdata/dcdeftag.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The decimals a DS value is written with: the digits after its point ("-1000.25" has 2), 6 for
// an exponent form.
int Decimals(const OFString& text) {
    if (text.find_first_of("eE") != OFString_npos)
        return 6;
    const size_t point = text.find('.');
    if (point == OFString_npos)
        return 0;
    // Counting stops at the first character that is not a digit, so padding is left out while
    // written zeros count: "0.50 " gives 2.
    size_t digits = 0;
    while (point + 1 + digits < text.length() &&
           std::isdigit(static_cast<unsigned char>(text[point + 1 + digits])))
        ++digits;
    return static_cast<int>(std::min<size_t>(digits, 6));
}

bool Whole(double value) {
    return std::trunc(value) == value;
}

} // namespace

bool SamplesAtAnEnd(const Zentrel::CGrayImage<unsigned short>& image) {
    const auto [lowest, highest] = SampleRange(image);
    return !image.empty() && (lowest == 0 || highest == kMaxSample);
}

bool SpreadBeyondSamples(ExactValues& exact, Zentrel::CGrayImage<unsigned short>& image) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (size_t i = 0; i < exact.stored.size(); ++i) {
        low = std::min(low, exact.At(i));
        high = std::max(high, exact.At(i));
    }
    // Without this early return a frame that fits would lose its plain offset, which the default
    // scale describes.
    if (exact.stored.empty() || (low >= -kModalityOffset && high <= kMaxSample - kModalityOffset))
        return false;
    // The step is never below 1, so a narrow span is shifted, not stretched: values -2000..3000
    // get step 1, which puts -2000 at sample 0 and -1024 at sample 976.
    const double step = std::max(1.0, (high - low) / kMaxSample);
    exact.scale = {low, step};
    for (size_t i = 0; i < exact.stored.size(); ++i)
        image[i] = static_cast<unsigned short>(
            std::clamp<double>(std::round((exact.At(i) - low) / step), 0, kMaxSample));
    return true;
}

std::optional<FractionalRescale> TakeFractionalRescale(DcmDataset& dataset) {
    OFString photometric, slopeText, interceptText;
    dataset.findAndGetOFString(DCM_PhotometricInterpretation, photometric);
    Float64 slope = 0.0, intercept = 0.0;
    if (photometric.compare(0, 10, "MONOCHROME") != 0 ||
        dataset.tagExists(DCM_ModalityLUTSequence) || IsXRayImage(dataset) ||
        dataset.findAndGetFloat64(DCM_RescaleSlope, slope).bad() ||
        dataset.findAndGetFloat64(DCM_RescaleIntercept, intercept).bad() || !std::isfinite(slope) ||
        !std::isfinite(intercept) || slope == 0.0 || (Whole(slope) && Whole(intercept)))
        return std::nullopt;
    // The texts must be read before the insertions below overwrite them, as the parsed doubles no
    // longer tell how many decimals were written.
    dataset.findAndGetOFString(DCM_RescaleSlope, slopeText);
    dataset.findAndGetOFString(DCM_RescaleIntercept, interceptText);
    dataset.putAndInsertString(DCM_RescaleSlope, "1");
    dataset.putAndInsertString(DCM_RescaleIntercept, "0");
    return FractionalRescale{slope, intercept,
                             std::max(Decimals(slopeText), Decimals(interceptText))};
}

std::shared_ptr<const ExactValues> RescaleFrame(const DicomImage& dicom,
                                                const FractionalRescale& rescale,
                                                Zentrel::CGrayImage<unsigned short>& image) {
    auto exact = std::make_shared<ExactValues>();
    exact->slope = rescale.slope;
    exact->intercept = rescale.intercept;
    exact->decimals = rescale.decimals;
    const bool held = VisitInterValues(dicom, [&](const auto* values, size_t total) {
        exact->stored.assign(values, values + total);
        // Cut towards zero, as the toolkit's modality transform cuts, and kept within int64.
        FillSamples(values, total, image, [&](auto value) {
            // The clamp comes before the cast because converting a double outside int64's range is
            // undefined.
            const double modality =
                std::clamp(value * rescale.slope + rescale.intercept, -1e18, 1e18);
            return ToSample(static_cast<int64_t>(modality));
        });
    });
    if (!held)
        return nullptr;
    // The result can be ignored: on false the scale keeps its default, which matches the samples
    // just filled.
    SpreadBeyondSamples(*exact, image);
    return exact;
}

std::shared_ptr<const ExactValues> ValuesBeyondSamples(const DicomImage& dicom,
                                                       Zentrel::CGrayImage<unsigned short>& image) {
    if (!SamplesAtAnEnd(image))
        return nullptr;
    auto exact = std::make_shared<ExactValues>();
    const bool held = VisitInterValues(dicom, [&](const auto* values, size_t total) {
        // A sample at either end most often holds its value exactly (air at -1024 in a CT); the
        // copy, four bytes a pixel, is made only for a value the samples cannot hold.
        if (std::none_of(values, values + total, [](auto value) {
                // Widened to 64 bits first, so that adding the offset cannot overflow for 32-bit
                // values.
                const int64_t sample = int64_t{value} + kModalityOffset;
                return sample < 0 || sample > kMaxSample;
            }))
            return;
        exact->stored.resize(total);
        for (size_t i = 0; i < total; ++i)
            exact->stored[i] = static_cast<int32_t>(
                std::clamp<int64_t>(values[i], std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max()));
    });
    // An empty stored here also means that the visitor returned early, having found every value
    // within range.
    if (!held || exact->stored.empty())
        return nullptr;
    // Slope 1 and intercept 0 are still the defaults, so At gives each stored value itself.
    SpreadBeyondSamples(*exact, image);
    return exact;
}
