#include "imaging/PlainGrayFrame.h"

#include "imaging/FractionalRescale.h"
#include "imaging/FrameRescale.h"
#include "imaging/GraySamples.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcelem.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace {

// Whether the dataset describes an overlay plane (groups 6000 to 601E, by their Overlay Rows).
bool HoldsOverlayPlanes(DcmDataset& dataset) {
    for (Uint16 group = 0x6000; group <= 0x601E; group += 2)
        if (dataset.tagExists(DcmTagKey(group, 0x0010)))
            return true;
    return false;
}

// A bound that keeps stored value plus intercept plus offset within int.
constexpr double kLargestIntercept = 1 << 20;

bool ReadUint16(DcmDataset& dataset, const DcmTagKey& tag, Uint16& value) {
    return dataset.findAndGetUint16(tag, value).good();
}

// The value of an element that holds exactly one, read as a number.
std::optional<double> SingleNumber(DcmDataset& dataset, const DcmTagKey& tag) {
    DcmElement* element = nullptr;
    Float64 value = 0;
    if (dataset.findAndGetElement(tag, element).bad() || element->getVM() != 1 ||
        element->getFloat64(value).bad())
        return std::nullopt;
    return value;
}

// The intercept of a plain rescale: 0 where the dataset holds neither Rescale Slope nor Rescale
// Intercept, the intercept where the slope is 1 and the intercept whole.
std::optional<int> PlainIntercept(DcmDataset& dataset) {
    if (!dataset.tagExists(DCM_RescaleSlope) && !dataset.tagExists(DCM_RescaleIntercept))
        return 0;
    const std::optional<double> slope = SingleNumber(dataset, DCM_RescaleSlope);
    const std::optional<double> intercept = SingleNumber(dataset, DCM_RescaleIntercept);
    if (!slope || !intercept || *slope != 1.0 || std::trunc(*intercept) != *intercept ||
        std::abs(*intercept) > kLargestIntercept)
        return std::nullopt;
    return static_cast<int>(*intercept);
}

// Fills image with total stored values as samples: the low bits under mask, sign-extended from
// signBit where it is not 0 (with signBit 0 the two steps leave the value as it is), plus shift,
// clamped. Inlined into both builds below.
template <typename T>
[[gnu::always_inline]] inline void FillFromStoredIn(const T* stored, size_t total, int mask,
                                                    int signBit, int shift,
                                                    Zentrel::CGrayImage<unsigned short>& image) {
    FillSamples(stored, total, image, [=](T value) {
        const int low = int(value) & mask;
        const int extended = (low ^ signBit) - signBit;
        return static_cast<unsigned short>(std::clamp(extended + shift, 0, kMaxSample));
    });
}

template <typename T>
void FillFromStoredBase(const T* stored, size_t total, int mask, int signBit, int shift,
                        Zentrel::CGrayImage<unsigned short>& image) {
    FillFromStoredIn(stored, total, mask, signBit, shift, image);
}

#if defined(__x86_64__) || defined(__i386__)
// With AVX2 the conversion takes eight values a step instead of four and costs half as much.
// Built only where the architecture has AVX2.
template <typename T>
[[gnu::target("avx2")]] void FillFromStoredAvx2(const T* stored, size_t total, int mask,
                                                int signBit, int shift,
                                                Zentrel::CGrayImage<unsigned short>& image) {
    FillFromStoredIn(stored, total, mask, signBit, shift, image);
}

// The build the processor can run, chosen at the first call. Not an ifunc (target_clones): its
// resolver runs before the sanitizers' runtimes are set up and crashes under them.
template <typename T>
void FillFromStored(const T* stored, size_t total, int mask, int signBit, int shift,
                    Zentrel::CGrayImage<unsigned short>& image) {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    (avx2 ? FillFromStoredAvx2<T> : FillFromStoredBase<T>)(stored, total, mask, signBit, shift,
                                                           image);
}
#else
template <typename T>
void FillFromStored(const T* stored, size_t total, int mask, int signBit, int shift,
                    Zentrel::CGrayImage<unsigned short>& image) {
    FillFromStoredBase(stored, total, mask, signBit, shift, image);
}
#endif

} // namespace

std::optional<PlainGrayFrame> PlainGrayFrame::For(DcmDataset& dataset) {
    Uint16 rows = 0, columns = 0, samplesPerPixel = 0, bitsAllocated = 0, bitsStored = 0,
           highBit = 0, pixelRepresentation = 0;
    OFString photometric;
    if (!ReadUint16(dataset, DCM_Rows, rows) || !ReadUint16(dataset, DCM_Columns, columns) ||
        !ReadUint16(dataset, DCM_SamplesPerPixel, samplesPerPixel) ||
        !ReadUint16(dataset, DCM_BitsAllocated, bitsAllocated) ||
        !ReadUint16(dataset, DCM_BitsStored, bitsStored) ||
        !ReadUint16(dataset, DCM_HighBit, highBit) ||
        !ReadUint16(dataset, DCM_PixelRepresentation, pixelRepresentation) ||
        dataset.findAndGetOFString(DCM_PhotometricInterpretation, photometric).bad())
        return std::nullopt;
    if (rows == 0 || columns == 0 || samplesPerPixel != 1 ||
        (photometric != "MONOCHROME1" && photometric != "MONOCHROME2") ||
        (bitsAllocated != 8 && bitsAllocated != 16) || bitsStored == 0 ||
        bitsStored > bitsAllocated || highBit != bitsStored - 1 || pixelRepresentation > 1 ||
        dataset.tagExists(DCM_ModalityLUTSequence) || IsXRayImage(dataset) ||
        HoldsOverlayPlanes(dataset))
        return std::nullopt;
    const std::optional<int> intercept = PlainIntercept(dataset);
    if (!intercept)
        return std::nullopt;

    PlainGrayFrame frame;
    frame.m_bitsAllocated = bitsAllocated;
    frame.m_width = columns;
    frame.m_height = rows;
    frame.m_inverted = photometric == "MONOCHROME1";
    frame.m_mask = static_cast<int>((1u << bitsStored) - 1);
    frame.m_signBit = pixelRepresentation == 1 ? 1 << (bitsStored - 1) : 0;
    frame.m_intercept = *intercept;
    return frame;
}

std::span<Uint8> PlainGrayFrame::OwnBytes() {
    m_bytes.resize(size_t(m_width) * size_t(m_height) * (m_bitsAllocated / 8));
    return m_bytes;
}

template <typename Visit> bool PlainGrayFrame::VisitStored(Visit&& visit) const {
    const size_t total = size_t(m_width) * size_t(m_height);
    if (m_samples.data() && m_samples.size() == total)
        visit(m_samples.data(), total);
    else if (m_bitsAllocated == 8 && m_bytes.size() == total)
        visit(m_bytes.data(), total);
    else if (m_bitsAllocated == 16 && m_bytes.size() == total * 2)
        visit(reinterpret_cast<const uint16_t*>(m_bytes.data()), total);
    else
        return false;
    return true;
}

bool PlainGrayFrame::FillImage(Zentrel::CGrayImage<unsigned short>& image) const {
    const int shift = m_intercept + kModalityOffset;
    if (!VisitStored([&](const auto* stored, size_t total) {
            FillFromStored(stored, total, m_mask, m_signBit, shift, image);
        }))
        return false;
    image.m_nWidth = m_width;
    image.m_nHeight = m_height;
    image.m_bInverted = m_inverted;
    return true;
}

std::shared_ptr<const ExactValues>
PlainGrayFrame::ValuesBeyondSamples(Zentrel::CGrayImage<unsigned short>& image) const {
    if (!SamplesAtAnEnd(image))
        return nullptr;
    auto exact = std::make_shared<ExactValues>();
    VisitStored([&](const auto* stored, size_t total) {
        auto modality = [&](size_t i) {
            const int low = int(stored[i]) & m_mask;
            return ((low ^ m_signBit) - m_signBit) + m_intercept;
        };
        // A sample at either end most often holds its value exactly (air at -1024 in a CT): the
        // copy, four bytes a pixel, is made only where a value lies beyond the samples.
        bool beyond = false;
        for (size_t i = 0; i < total && !beyond; ++i)
            beyond = modality(i) < -kModalityOffset || modality(i) > kMaxSample - kModalityOffset;
        if (!beyond)
            return;
        exact->stored.resize(total);
        for (size_t i = 0; i < total; ++i)
            exact->stored[i] = modality(i);
    });
    if (exact->stored.size() != image.size() || !SpreadBeyondSamples(*exact, image))
        return nullptr;
    return exact;
}
