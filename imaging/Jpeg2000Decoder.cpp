/*
 * Plugs JPEG 2000 decoding into DCMTK's codec interface. The toolkit calls decode to expand the
 * whole sequence into one new element and correct the dataset's colour attributes, or decodeFrame
 * to fill a caller's buffer with one frame and write no attributes. Both read the layout from the
 * dataset, find where frames begin among the fragments and pass the codestreams on for decoding.
 * The codec list keeps raw pointers to the registered decoder, which therefore has to live until
 * cleanup.
 */
#include "imaging/Jpeg2000Decoder.h"

#include "imaging/Jpeg2000Frames.h"
#include "imaging/PixelFragments.h"

#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcitem.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcstack.h>
#include <dcmtk/dcmdata/dcswap.h>
#include <dcmtk/dcmdata/dcvrpobw.h>
#include <dcmtk/dcmdata/dcxfer.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// The item that holds the pixel data element on top of the stack.
DcmItem* ParentItem(const DcmStack& objStack) {
    // Popping changes a stack, so this works on a copy. The first pop drops the pixel data
    // element, the second gives its parent, or null when the stack is too short.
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
    // The first failure skips the remaining decoding steps and is returned. The colour attributes
    // change last, once the frames have decoded, so a failed decode leaves them describing the
    // compressed data.
    OFCondition decode(const DcmRepresentationParameter*, DcmPixelSequence* pixSeq,
                       DcmPolymorphOBOW& uncompressedPixelData, const DcmCodecParameter*,
                       const DcmStack& objStack, OFBool&) const override {
        DcmItem* dataset = ParentItem(objStack);
        if (!dataset || !pixSeq)
            return EC_IllegalCall;
        PixelLayout layout;
        std::vector<Uint32> bounds;
        OFCondition result = ReadLayout(*dataset, layout);
        const std::vector<DcmPixelItem*> items = PixelItems(*pixSeq);
        if (result.good())
            result = FrameBounds(items, layout.frames, bounds);
        const size_t bytes = layout.frame.bytes() * layout.frames;
        // The decoded pixel data of all frames must fit one element's 32-bit length.
        if (result.good() && bytes >= std::numeric_limits<Uint32>::max())
            result =
                Jpeg2000Failure("JPEG 2000 dataset declares a pixel layout that cannot be decoded");
        Uint16* words = nullptr;
        // The array is counted in 16-bit words, rounded up: 15 bytes of samples take (15 + 1) / 2
        // = 8 words. The element owns it; words only points into it.
        if (result.good())
            result = uncompressedPixelData.createUint16Array(static_cast<Uint32>((bytes + 1) / 2),
                                                             words);
        auto* out = reinterpret_cast<Uint8*>(words);
        for (Uint32 frameNo = 0; result.good() && frameNo < layout.frames; ++frameNo)
            result =
                DecodeFrameInto(items, layout, bounds, frameNo,
                                {{out + frameNo * layout.frame.bytes(), layout.frame.bytes()}});
        if (result.bad())
            return result;
        // With an odd total no frame fills the last byte of the last word, so it is zeroed:
        // out[15] for 15 bytes.
        if (bytes % 2)
            out[bytes] = 0;
        // Samples of 8 bits sit in a 16-bit word array, which the toolkit keeps in host order.
        if (layout.frame.bitsAllocated == 8)
            swapIfNecessary(gLocalByteOrder, EBO_LittleEndian, words,
                            static_cast<Uint32>(bytes + 1) & ~1u, sizeof(Uint16));
        return UpdateColourAttributes(*dataset, layout);
    }

    // Frames may be asked for in any order: the incoming startFragment is not read, since each
    // call works out the fragment bounds anew. On success it receives the index of the fragment
    // after the frame.
    OFCondition decodeFrame(const DcmRepresentationParameter*, DcmPixelSequence* fromPixSeq,
                            const DcmCodecParameter*, DcmItem* dataset, Uint32 frameNo,
                            Uint32& startFragment, void* buffer, Uint32 bufSize,
                            OFString& decompressedColorModel) const override {
        if (!dataset || !fromPixSeq || !buffer)
            return EC_IllegalCall;
        return DecodeOneFrame(*dataset, *fromPixSeq, frameNo,
                              {{static_cast<Uint8*>(buffer), bufSize}}, decompressedColorModel,
                              startFragment);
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
        // When the attribute cannot be read, the caller's string keeps its value and the lookup's
        // error is returned.
        if (result.good())
            decompressedColorModel = DecompressedColourModel(photometric);
        return result;
    }

private:
    // Decoded colour samples lie pixel by pixel, in the colour model OpenJPEG gave them.
    static OFCondition UpdateColourAttributes(DcmItem& dataset, const PixelLayout& layout) {
        if (layout.frame.samplesPerPixel == 1)
            return EC_Normal;
        // decode leaves samples interleaved, whereas decodeFrame follows the dataset's planar
        // configuration, so the attribute must become 0 here even if it was 1.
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
    // A refused registration leaves g_registration empty and frees the new objects, so a later
    // call can try again.
    if (DcmCodecList::registerCodec(&registration->decoder, nullptr, &registration->parameter)
            .good())
        g_registration = std::move(registration);
}

void Jpeg2000DecoderRegistration::cleanup() {
    if (!g_registration)
        return;
    // Deregistering comes before the reset, or the list would still point to a destroyed decoder.
    DcmCodecList::deregisterCodec(&g_registration->decoder);
    g_registration.reset();
}
