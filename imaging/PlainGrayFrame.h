#pragma once

#include "imaging/ExactValues.h"
#include "imaging/GrayImage.h"
#include "imaging/Jpeg2000Codestream.h"

#include <dcmtk/dcmdata/dcdatset.h>

#include <memory>
#include <optional>
#include <span>
#include <vector>

// A monochrome frame that the loader turns into the gray image itself, straight from the
// decoder's samples (an HTJ2K frame's 32-bit component, or the frame's own bytes as a deflated,
// JPEG XL or video frame decodes them, or as uncompressed pixel data holds them), without the
// toolkit's image: where the modality
// transform is plain
// (stored values, masked to Bits Stored and signed as Pixel Representation says, plus a whole
// intercept), this skips four passes over the frame (the conversion to stored samples, the
// zero-filled element they would go into, the toolkit's input copy and its modality copy), which
// cost a quarter of what decoding the frame costs. Any other frame is left to the toolkit.
class PlainGrayFrame {
public:
    // The frame the dataset's attributes describe, waiting for its samples, or nothing when
    // its modality transform is not plain: a Modality LUT, a slope other than 1, an intercept
    // that is not whole, one of the two without the other, an X-ray angiography or fluoroscopy
    // image (whose transform the toolkit treats apart), overlay planes (which the toolkit's
    // image reads), or attributes the toolkit would refuse or correct (Bits Stored beyond Bits
    // Allocated, High Bit other than Bits Stored - 1).
    static std::optional<PlainGrayFrame> For(DcmDataset& dataset);

    // Where the decoder puts the frame's Columns x Rows samples, each holding the stored value
    // in its low bits: as 32-bit samples, or as the frame's bytes (Bits Allocated 8 or 16, in
    // the host's order) laid out as uncompressed pixel data holds them.
    ComponentSamples& Samples() { return m_samples; }
    std::span<Uint8> OwnBytes();

    // Fills image with the frame's samples: each stored value's modality value plus
    // kModalityOffset, clamped, as the toolkit's modality values are copied. False, and image
    // untouched, when the samples are not the frame's.
    bool FillImage(Zentrel::CGrayImage<unsigned short>& image) const;
    // The frame's modality values where some lie beyond what the samples hold: image (as
    // FillImage filled it) is then filled again with their span spread over the samples. Null,
    // and image untouched, otherwise.
    std::shared_ptr<const ExactValues>
    ValuesBeyondSamples(Zentrel::CGrayImage<unsigned short>& image) const;

private:
    PlainGrayFrame() = default;

    // Calls visit(stored, total) with the frame's stored samples (32-bit, 8-bit or 16-bit);
    // false where the samples are not the frame's.
    template <typename Visit> bool VisitStored(Visit&& visit) const;

    ComponentSamples m_samples;
    std::vector<Uint8> m_bytes;
    int m_bitsAllocated = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_inverted = false;
    int m_mask = 0;      // the Bits Stored low bits
    int m_signBit = 0;   // the sign bit of a signed stored value, else 0
    int m_intercept = 0; // whole
};
