#include "imaging/Jpeg2000Decoder.h"

#include "imaging/Jpeg2000Codestream.h"

#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcswap.h>
#include <dcmtk/dcmdata/dcvrpobw.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

OFCondition Failure(const std::string& text) {
    return makeOFCondition(OFM_dcmjp2k, 1, OF_error, text.c_str());
}

// The pixel layout the dataset declares, which every frame's codestream must match.
struct PixelLayout {
    Jpeg2000Frame frame;
    Uint32 frames = 1;
    OFString photometric;
};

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
    dataset.findAndGetSint32(DCM_NumberOfFrames, frames);
    dataset.findAndGetOFString(DCM_PhotometricInterpretation, layout.photometric);
    layout.frame = {rows, columns, samplesPerPixel, bitsAllocated};
    layout.frames = static_cast<Uint32>(std::max<Sint32>(frames, 1));
    const bool supported = rows > 0 && columns > 0 &&
                           (samplesPerPixel == 1 || samplesPerPixel == 3) &&
                           (bitsAllocated == 8 || bitsAllocated == 16);
    // The decoded pixel data of all frames must fit one element's 32-bit length.
    if (!supported || layout.frame.bytes() * layout.frames >= std::numeric_limits<Uint32>::max())
        return Failure("JPEG 2000 dataset declares a pixel layout that cannot be decoded");
    return EC_Normal;
}

// OpenJPEG undoes the codestream's colour transform, so those images come out as RGB.
OFString DecompressedColourModel(const OFString& photometric) {
    return photometric == "YBR_ICT" || photometric == "YBR_RCT" ? OFString("RGB") : photometric;
}

// Whether the fragment begins a codestream, from its first bytes alone: a fragment that is still
// on disk is not read whole to find out.
bool FragmentStartsJpeg2000(DcmPixelSequence& sequence, Uint32 index) {
    DcmPixelItem* item = nullptr;
    if (sequence.getItem(item, index).bad())
        return false;
    Uint8 start[12] = {};
    const Uint32 length = std::min<Uint32>(item->getLength(), sizeof start);
    if (length == 0 || item->getPartialValue(start, 0, length).bad())
        return false;
    return StartsJpeg2000({start, length});
}

std::span<const uint8_t> FragmentData(DcmPixelSequence& sequence, Uint32 index) {
    DcmPixelItem* item = nullptr;
    Uint8* data = nullptr;
    if (sequence.getItem(item, index).bad() || item->getUint8Array(data).bad() || !data)
        return {};
    return {data, item->getLength()};
}

// The first fragment of each frame, and one past the last fragment: frame f spans fragments
// bounds[f] to bounds[f + 1]. A single frame spans them all; of several frames, each begins
// in a fragment that begins with a codestream.
OFCondition FrameBounds(DcmPixelSequence& sequence, Uint32 frames, std::vector<Uint32>& bounds) {
    const auto end = static_cast<Uint32>(sequence.card());
    bounds.clear();
    for (Uint32 index = 1; index < end; ++index)
        if (frames == 1 ? index == 1 : FragmentStartsJpeg2000(sequence, index))
            bounds.push_back(index);
    if (bounds.size() != frames || bounds.front() != 1)
        return Failure("JPEG 2000 frames not found in the pixel data fragments");
    bounds.push_back(end);
    return EC_Normal;
}

OFCondition DecodeFrameInto(DcmPixelSequence& sequence, const PixelLayout& layout,
                            const std::vector<Uint32>& bounds, Uint32 frameNo, Uint8* out) {
    std::vector<uint8_t> joined;
    std::span<const uint8_t> codestream = FragmentData(sequence, bounds[frameNo]);
    if (bounds[frameNo + 1] - bounds[frameNo] > 1) {
        for (Uint32 index = bounds[frameNo]; index < bounds[frameNo + 1]; ++index) {
            const std::span<const uint8_t> fragment = FragmentData(sequence, index);
            joined.insert(joined.end(), fragment.begin(), fragment.end());
        }
        codestream = joined;
    }
    const std::string failure =
        DecodeJpeg2000(codestream, layout.frame, {out, layout.frame.bytes()});
    return failure.empty() ? EC_Normal : Failure(failure);
}

// The item that holds the pixel data element on top of the stack.
DcmItem* ParentItem(const DcmStack& objStack) {
    DcmStack stack(objStack);
    stack.pop();
    DcmObject* parent = stack.pop();
    if (!parent || (parent->ident() != EVR_dataset && parent->ident() != EVR_item))
        return nullptr;
    return static_cast<DcmItem*>(parent);
}

// Decodes both JPEG 2000 transfer syntaxes into uncompressed pixel data; encodes nothing.
class Jpeg2000Decoder : public DcmCodec {
public:
    OFCondition decode(const DcmRepresentationParameter*, DcmPixelSequence* pixSeq,
                       DcmPolymorphOBOW& uncompressedPixelData, const DcmCodecParameter*,
                       const DcmStack& objStack, OFBool&) const override {
        DcmItem* dataset = ParentItem(objStack);
        if (!dataset || !pixSeq)
            return EC_IllegalCall;
        PixelLayout layout;
        std::vector<Uint32> bounds;
        OFCondition result = ReadLayout(*dataset, layout);
        if (result.good())
            result = FrameBounds(*pixSeq, layout.frames, bounds);
        const size_t bytes = layout.frame.bytes() * layout.frames;
        Uint16* words = nullptr;
        if (result.good())
            result = uncompressedPixelData.createUint16Array(static_cast<Uint32>((bytes + 1) / 2),
                                                             words);
        auto* out = reinterpret_cast<Uint8*>(words);
        for (Uint32 frameNo = 0; result.good() && frameNo < layout.frames; ++frameNo)
            result = DecodeFrameInto(*pixSeq, layout, bounds, frameNo,
                                     out + frameNo * layout.frame.bytes());
        if (result.bad())
            return result;
        if (bytes % 2)
            out[bytes] = 0;
        // Samples of 8 bits sit in a 16-bit word array, which the toolkit keeps in host order.
        if (layout.frame.bitsAllocated == 8)
            swapIfNecessary(gLocalByteOrder, EBO_LittleEndian, words,
                            static_cast<Uint32>(bytes + 1) & ~1u, sizeof(Uint16));
        return UpdateColourAttributes(*dataset, layout);
    }

    OFCondition decodeFrame(const DcmRepresentationParameter*, DcmPixelSequence* fromPixSeq,
                            const DcmCodecParameter*, DcmItem* dataset, Uint32 frameNo,
                            Uint32& startFragment, void* buffer, Uint32 bufSize,
                            OFString& decompressedColorModel) const override {
        if (!dataset || !fromPixSeq || !buffer)
            return EC_IllegalCall;
        PixelLayout layout;
        std::vector<Uint32> bounds;
        OFCondition result = ReadLayout(*dataset, layout);
        if (result.good() && (frameNo >= layout.frames || bufSize < layout.frame.bytes()))
            result = EC_IllegalCall;
        if (result.good())
            result = FrameBounds(*fromPixSeq, layout.frames, bounds);
        if (result.good())
            result =
                DecodeFrameInto(*fromPixSeq, layout, bounds, frameNo, static_cast<Uint8*>(buffer));
        if (result.good()) {
            startFragment = bounds[frameNo + 1];
            decompressedColorModel = DecompressedColourModel(layout.photometric);
        }
        return result;
    }

    OFCondition encode(const Uint16*, const Uint32, const DcmRepresentationParameter*,
                       DcmPixelSequence*&, const DcmCodecParameter*, DcmStack&,
                       OFBool&) const override {
        return EC_IllegalCall;
    }

    OFCondition encode(const E_TransferSyntax, const DcmRepresentationParameter*, DcmPixelSequence*,
                       const DcmRepresentationParameter*, DcmPixelSequence*&,
                       const DcmCodecParameter*, DcmStack&, OFBool&) const override {
        return EC_IllegalCall;
    }

    OFBool canChangeCoding(const E_TransferSyntax oldRepType,
                           const E_TransferSyntax newRepType) const override {
        return (oldRepType == EXS_JPEG2000LosslessOnly || oldRepType == EXS_JPEG2000) &&
               DcmXfer(newRepType).isNotEncapsulated();
    }

    OFCondition determineDecompressedColorModel(const DcmRepresentationParameter*,
                                                DcmPixelSequence*, const DcmCodecParameter*,
                                                DcmItem* dataset,
                                                OFString& decompressedColorModel) const override {
        OFString photometric;
        if (!dataset)
            return EC_IllegalCall;
        const OFCondition result =
            dataset->findAndGetOFString(DCM_PhotometricInterpretation, photometric);
        if (result.good())
            decompressedColorModel = DecompressedColourModel(photometric);
        return result;
    }

private:
    // Decoded colour samples lie pixel by pixel, in the colour model OpenJPEG gave them.
    static OFCondition UpdateColourAttributes(DcmItem& dataset, const PixelLayout& layout) {
        if (layout.frame.samplesPerPixel == 1)
            return EC_Normal;
        OFCondition result = dataset.putAndInsertUint16(DCM_PlanarConfiguration, 0);
        if (result.good())
            result = dataset.putAndInsertOFStringArray(DCM_PhotometricInterpretation,
                                                       DecompressedColourModel(layout.photometric));
        return result;
    }
};

// The codec list takes a parameter object with every codec; this decoder has no settings.
class Jpeg2000DecoderParameter : public DcmCodecParameter {
public:
    DcmCodecParameter* clone() const override { return new Jpeg2000DecoderParameter(*this); }
    const char* className() const override { return "Jpeg2000DecoderParameter"; }
};

struct Registration {
    Jpeg2000Decoder decoder;
    Jpeg2000DecoderParameter parameter;
};

std::unique_ptr<Registration> g_registration;

} // namespace

void Jpeg2000DecoderRegistration::registerCodecs() {
    if (g_registration)
        return;
    auto registration = std::make_unique<Registration>();
    if (DcmCodecList::registerCodec(&registration->decoder, nullptr, &registration->parameter)
            .good())
        g_registration = std::move(registration);
}

void Jpeg2000DecoderRegistration::cleanup() {
    if (!g_registration)
        return;
    DcmCodecList::deregisterCodec(&g_registration->decoder);
    g_registration.reset();
}
