/*
 * Turns encapsulated JPEG 2000 fragments into decoded frames. The dataset gives the layout, the
 * layout's frame count decides how fragments are grouped into frames, and a frame's fragments are
 * joined and decoded against that layout. DecodeOneFrame runs this whole chain for one frame,
 * while a caller that wants many frames can do the first two steps once and repeat
 * DecodeFrameInto. Bounds are indexes into the item list, where index 0 is the offset table.
 */
#include "imaging/Jpeg2000Frames.h"

#include "imaging/PixelFragments.h"

#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcpxitem.h>

#include <algorithm>
#include <limits>
#include <span>

namespace {

// Whether the fragment begins a codestream, from its first bytes alone: a fragment that is still
// on disk is not read whole to find out.
bool FragmentStartsJpeg2000(DcmPixelItem& item) {
    // A fragment shorter than the buffer is tested on the bytes it has; an empty or unreadable one
    // counts as no start.
    Uint8 start[12] = {};
    const Uint32 length = std::min<Uint32>(item.getLength(), sizeof start);
    if (length == 0 || item.getPartialValue(start, 0, length).bad())
        return false;
    return StartsJpeg2000({start, length});
}

// Rearranges a decoded frame's samples, which lie pixel by pixel, plane by plane: a single frame
// asked for on its own is read with the dataset's planar configuration.
template <typename Sample> void ToPlanes(Sample* samples, size_t pixels) {
    // The samples are rewritten in place, so the source must be a copy. For two pixels, R0 G0 B0
    // R1 G1 B1 becomes R0 R1 G0 G1 B0 B1: R1 (p = 1, c = 0) moves from index 3 to index 1.
    const std::vector<Sample> byPixel(samples, samples + pixels * 3);
    for (size_t p = 0; p < pixels; ++p)
        for (size_t c = 0; c < 3; ++c)
            samples[c * pixels + p] = byPixel[p * 3 + c];
}

void ToPlanes(Uint8* frame, const Jpeg2000Frame& layout) {
    const size_t pixels = size_t(layout.rows) * size_t(layout.columns);
    if (layout.bitsAllocated == 8)
        ToPlanes(frame, pixels);
    else
        ToPlanes(reinterpret_cast<Uint16*>(frame), pixels);
}

} // namespace

OFCondition Jpeg2000Failure(const std::string& text) {
    // These conditions share one module and code, so only the text tells one failure from another.
    return makeOFCondition(OFM_dcmjp2k, 1, OF_error, text.c_str());
}

OFCondition ReadLayout(DcmItem& dataset, PixelLayout& layout) {
    Uint16 rows = 0, columns = 0, samplesPerPixel = 0, bitsAllocated = 0;
    OFCondition result = dataset.findAndGetUint16(DCM_Rows, rows);
    if (result.good())
        result = dataset.findAndGetUint16(DCM_Columns, columns);
    if (result.good())
        result = dataset.findAndGetUint16(DCM_SamplesPerPixel, samplesPerPixel);
    if (result.good())
        result = dataset.findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
    if (result.bad())
        return result;
    Sint32 frames = 1;
    // Both lookups may fail without failing the layout. A missing, zero or negative frame count
    // ends up as 1 below, which FrameBounds relies on.
    dataset.findAndGetSint32(DCM_NumberOfFrames, frames);
    dataset.findAndGetOFString(DCM_PhotometricInterpretation, layout.photometric);
    layout.frame = {rows, columns, samplesPerPixel, bitsAllocated};
    layout.frames = static_cast<Uint32>(std::max<Sint32>(frames, 1));
    const bool supported = rows > 0 && columns > 0 &&
                           (samplesPerPixel == 1 || samplesPerPixel == 3) &&
                           (bitsAllocated == 8 || bitsAllocated == 16);
    // One decoded frame must fit one element's 32-bit length.
    if (!supported || layout.frame.bytes() >= std::numeric_limits<Uint32>::max())
        return Jpeg2000Failure("JPEG 2000 dataset declares a pixel layout that cannot be decoded");
    return EC_Normal;
}

OFString DecompressedColourModel(const OFString& photometric) {
    return photometric == "YBR_ICT" || photometric == "YBR_RCT" ? OFString("RGB") : photometric;
}

OFCondition FrameBounds(const std::vector<DcmPixelItem*>& items, Uint32 frames,
                        std::vector<Uint32>& bounds) {
    const auto end = static_cast<Uint32>(items.size());
    bounds.clear();
    // Counting starts at 1 to pass over the offset table. With six items and two frames whose
    // codestreams begin in fragments 1 and 4, bounds becomes 1, 4, 6: frame 0 takes items 1 to 3
    // and frame 1 items 4 and 5.
    for (Uint32 index = 1; index < end; ++index)
        if (frames == 1 ? index == 1 : FragmentStartsJpeg2000(*items[index]))
            bounds.push_back(index);
    // The size is compared first: as frames is at least 1, front is then never called on an empty
    // vector. A first bound other than 1 would leave leading fragments that belong to no frame.
    if (bounds.size() != frames || bounds.front() != 1)
        return Jpeg2000Failure("JPEG 2000 frames not found in the pixel data fragments");
    bounds.push_back(end);
    return EC_Normal;
}

OFCondition DecodeFrameInto(const std::vector<DcmPixelItem*>& items, const PixelLayout& layout,
                            const std::vector<Uint32>& bounds, Uint32 frameNo,
                            const Jpeg2000Output& out) {
    // The codestream may end up as a view of this vector, so it has to outlive the decoding call.
    // A frame in a single fragment is decoded from that fragment's bytes without joining.
    std::vector<uint8_t> joined;
    std::span<const uint8_t> codestream = FragmentBytes(*items[bounds[frameNo]]);
    if (bounds[frameNo + 1] - bounds[frameNo] > 1) {
        for (Uint32 index = bounds[frameNo]; index < bounds[frameNo + 1]; ++index) {
            const std::span<const uint8_t> fragment = FragmentBytes(*items[index]);
            joined.insert(joined.end(), fragment.begin(), fragment.end());
        }
        codestream = joined;
    }
    const std::string failure =
        out.component ? DecodeJpeg2000Component(codestream, layout.frame, *out.component)
                      : DecodeJpeg2000(codestream, layout.frame, out.bytes);
    return failure.empty() ? EC_Normal : Jpeg2000Failure(failure);
}

OFCondition DecodeOneFrame(DcmItem& dataset, DcmPixelSequence& sequence, Uint32 frameNo,
                           const Jpeg2000Output& out, OFString& colourModel, Uint32& nextFragment) {
    PixelLayout layout;
    std::vector<Uint32> bounds;
    OFCondition result = ReadLayout(dataset, layout);
    // A component takes only frames of one sample per pixel; a byte buffer may be larger than the
    // frame but not smaller.
    const bool fits = out.component ? layout.frame.samplesPerPixel == 1
                                    : out.bytes.size() >= layout.frame.bytes();
    if (result.good() && (frameNo >= layout.frames || !fits))
        result = EC_IllegalCall;
    const std::vector<DcmPixelItem*> items = PixelItems(sequence);
    if (result.good())
        result = FrameBounds(items, layout.frames, bounds);
    if (result.good())
        result = DecodeFrameInto(items, layout, bounds, frameNo, out);
    if (result.bad())
        return result;
    Uint16 planar = 0;
    // Three samples per pixel rule out a component here, because of the check above, so out.bytes
    // holds the frame. The outputs below are set only on success.
    if (layout.frame.samplesPerPixel == 3 &&
        dataset.findAndGetUint16(DCM_PlanarConfiguration, planar).good() && planar == 1)
        ToPlanes(out.bytes.data(), layout.frame);
    nextFragment = bounds[frameNo + 1];
    colourModel = DecompressedColourModel(layout.photometric);
    return EC_Normal;
}
